#pragma once
// IPlayerControl: what the owners (playout playlists, the cart wall), the views and the remote
// commands see of one player. Getters read under the player's read lock, setters and commands
// run inside an update bracket. Players are not reference counted: a TRef to one holds nothing,
// the owner frees it.

#include "core/contracts/audio_source.h"
#include "core/contracts/configuration.h"
#include "core/contracts/playlist_item.h"
#include "core/observable.h"
#include "core/player_enums.h"
#include "playout/source_control.h"

#include <initializer_list>
#include <string>

namespace kestrova {

// Whether iState is one of iStates.
inline bool PlayerStateIn(TPlayerState iState, std::initializer_list<TPlayerState> iStates) {
    for (TPlayerState state : iStates)
        if (state == iState) return true;
    return false;
}

class IPlayerControl : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{0235F31F-3CAA-49E0-8CA5-0BAFBC944F23}");
    virtual TPlayerState GetState() = 0;
    virtual TRef<IPlaylistItem> GetItem() = 0;
    virtual std::string GetCaption() = 0;
    virtual void SetCaption(const std::string& iValue) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor iValue) = 0;
    virtual bool GetPFL() = 0;
    // Switching goes through ExecutePlayerCommand (pcPFLOn, pcPFLOff), so the owner decides.
    virtual void SetPFL(bool iValue) = 0;
    virtual TTimeValue GetPosition() = 0;
    virtual bool GetIsNext() = 0;
    virtual void SetIsNext(bool iValue) = 0;
    virtual bool GetAutoFadeOut() = 0;
    virtual void SetAutoFadeOut(bool iValue) = 0;
    // Loaded: poHookMode; otherwise whether the last start was in hook mode.
    virtual bool GetHookMode() = 0;
    virtual int32_t GetIndex() = 0;
    virtual int32_t GetPlaybackControlIndex() = 0;
    virtual std::string GetCommandID() = 0;
    virtual std::string GetDeviceConfigID() = 0;
    virtual TRef<IAudioSource> GetSource() = 0;
    virtual TRef<ISourceControl> GetOnAirSourceControl() = 0;
    // Builds the pre-listening control when there is none; raises "No item" without an item.
    virtual TRef<ISourceControl> GetPFLSourceControl() = 0;
    virtual TRef<IAudioSource> GetPFLSource() = 0;
    virtual TTimeValue GetEOFWarning() = 0;
    virtual void SetEOFWarning(TTimeValue iValue) = 0;
    virtual float GetVolume() = 0; // dB
    virtual void SetVolume(float iValue) = 0;
    virtual TPlayerControlOptions GetOptions() = 0;
    virtual void SetOptions(TPlayerControlOptions iValue) = 0;
    virtual bool IsAfterStartNext() = 0;
    virtual bool IsAfterEOFWarning() = 0;
    virtual void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) = 0;
    virtual void Close() = 0;
    virtual void ReleaseItem() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Reset() = 0;
    virtual void FadeOut() = 0;
    virtual void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) = 0;
    virtual std::string GetErrorMessage() = 0;
    // Resolves the toggle commands against the current state and hands a plain command to the
    // owner; does nothing when no owner listens.
    virtual void ExecutePlayerCommand(TPlayerCommand iCommand) = 0;
};

} // namespace kestrova
