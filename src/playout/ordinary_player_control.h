#pragma once
// TOrdinaryPlayerControl: a player of a playout playlist. It shares its playlist's lock, so one
// bracket on the playlist guards the list, its metadata and every one of its players. Its
// settings are "Kestrova" [Player<playlist>_<player>] (both 0-based), its command ID
// "PLAYER <playlist>-<player>" (both 1-based), and it may change every option at run time.

#include "core/mutex.h"
#include "playout/player_control.h"
#include "playout/playlist_player_interface.h"

namespace kestrova {

class TOrdinaryPlayerControl : public TPlayerControl, public virtual IPlaylistPlayerControl {
    KESTROVA_CLASS(TOrdinaryPlayerControl)
public:
    static constexpr TChangeFlags kAutoLoadTypesChanged = 0x8;

    TOrdinaryPlayerControl(const TInstanceRef& iInstance, int32_t iPlaylistIndex,
                           int32_t iPlayerIndex, TRef<IMutex> iSharedLock);

    void AfterConstruction() override;

    int32_t GetPlaybackControlIndex() override { return GetPlaylistIndex(); }

    // IPlaylistPlayerControl
    TPlaylistItemTypes GetAutoLoadItemTypes() override { return LockedGet(m_autoLoadItemTypes); }
    void SetAutoLoadItemTypes(TPlaylistItemTypes iValue) override;

    // The caption a player without a "Name" key gets: A to Z, then the index as a number.
    static std::string DefaultCaption(int32_t iPlayerIndex);

protected:
    std::string GetConfigSection() override;
    void RegisterAudioDevices() override;

private:
    void ReadSettings();

    TRef<IMutex> m_sharedLock;
    TPlaylistItemTypes m_autoLoadItemTypes = AllEnumValues<TPlaylistItemType>();
};

} // namespace kestrova
