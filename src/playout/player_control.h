#pragma once
// TPlayerControl: one player of the playout. It holds one item at a time, loads it (building its
// source on the player's device, at once or on a loader thread, or taking over a prebuffered
// source control), plays, pauses, stops, fades and rewinds it, pre-listens it on the PFL output,
// and tells the rest of the system about every change through named messages.
//
// Not reference counted: the owner (a playout playlist, the cart wall) holds each player in a
// TPlayerControlPtr and hands out plain interface pointers. The kinds answer the section of
// their device nodes, add those nodes and choose their lock, so the virtual set-up runs in
// AfterConstruction, not in the constructor. Messages are handled in the dispatcher thread.

#include "core/contracts/audio_device_list.h"
#include "core/contracts/level_info.h"
#include "core/update_object.h"
#include "playout/player_interface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class TPlayerSourceLoader;
class TPlayerCommandPatterns;

class TPlayerControl : public TUpdateObject,
                       public virtual IPlayerControl,
                       public virtual ILevelInfo {
    KESTROVA_CLASS(TPlayerControl)
public:
    static bool IsRefCounted() { return false; }

    // Change flags of "CHANGE".
    static constexpr TChangeFlags kStateChanged = 0x1;   // state, caption, colour, IsNext
    static constexpr TChangeFlags kVolumeChanged = 0x2;
    static constexpr TChangeFlags kOptionsChanged = 0x8; // options, EOF warning, AutoFadeOut
    static constexpr TChangeFlags kLevelsChanged = 0x10; // item loaded or pre-listening switched
    static constexpr TChangeFlags kAllChanged = 0xFFFFFFFFu;

    static constexpr TColor kInitialColor = 255; // red
    static constexpr TPlayerControlOptions kInitialOptions{
        poAutoLoad,       poAutoUnloadSTOP, poAutoUnloadEOF, poAutoStopOnEOF,
        poAutoReleasePause, poUseInAutomation, poHistoryOnClose, poLogging,
        poIndependentPFLEndMon};

    using TCommandEvent = std::function<void(TPlayerControl& iSender, TPlayerCommand iCommand)>;
    using TCanOpenEvent =
        std::function<void(TPlayerControl& iSender, const TRef<IPlaylistItem>& iItem, bool& ioAccept)>;
    using TOpenEvent = std::function<void(TPlayerControl& iSender, const TRef<IPlaylistItem>& iItem,
                                          const TRef<ISourceControl>& iSourceControl)>;

    TPlayerControl(const TInstanceRef& iInstance, int32_t iIndex);
    ~TPlayerControl() override;

    // Adds the device nodes, observes the remote controller and the device configuration and
    // takes the devices.
    void AfterConstruction() override;
    // Waits for a running build, unloads and removes the device nodes.
    void BeforeDestruction() override;

    // IObservable, IUpdateObject through the update object.
    void AddObserver(TMessageHandle iHandle) override { TUpdateObject::AddObserver(iHandle); }
    void RemoveObserver(TMessageHandle iHandle) override { TUpdateObject::RemoveObserver(iHandle); }
    TObjectID GetObjectID() override { return TUpdateObject::GetObjectID(); }

    // IPlayerControl
    TPlayerState GetState() override { return LockedGet(m_state); }
    TRef<IPlaylistItem> GetItem() override { return LockedGet(m_item); }
    std::string GetCaption() override { return LockedGet(m_caption); }
    void SetCaption(const std::string& iValue) override;
    TColor GetColor() override { return LockedGet(m_color); }
    void SetColor(TColor iValue) override;
    bool GetPFL() override { return LockedGet(m_pfl); }
    void SetPFL(bool iValue) override;
    TTimeValue GetPosition() override;
    bool GetIsNext() override { return LockedGet(m_isNext); }
    void SetIsNext(bool iValue) override;
    bool GetAutoFadeOut() override { return LockedGet(m_autoFadeOut); }
    void SetAutoFadeOut(bool iValue) override;
    bool GetHookMode() override;
    int32_t GetIndex() override { return m_index; }
    std::string GetCommandID() override { return m_commandID; }
    std::string GetDeviceConfigID() override { return GetConfigSection(); }
    TRef<IAudioSource> GetSource() override;
    TRef<ISourceControl> GetOnAirSourceControl() override { return LockedGet(m_onAirControl); }
    TRef<ISourceControl> GetPFLSourceControl() override;
    TRef<IAudioSource> GetPFLSource() override;
    TTimeValue GetEOFWarning() override { return LockedGet(m_eofWarning); }
    void SetEOFWarning(TTimeValue iValue) override;
    float GetVolume() override { return LockedGet(m_volume); }
    void SetVolume(float iValue) override;
    TPlayerControlOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TPlayerControlOptions iValue) override;
    bool IsAfterStartNext() override;
    bool IsAfterEOFWarning() override;
    void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) override;
    void Close() override { ExecutePlayerCommand(pcClose); }
    void ReleaseItem() override;
    void Start() override { ExecutePlayerCommand(pcStart); }
    void Stop() override { ExecutePlayerCommand(pcStop); }
    void Pause() override { ExecutePlayerCommand(pcPause); }
    void Reset() override { ExecutePlayerCommand(pcReset); }
    void FadeOut() override { DoFadeOut(); }
    void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) override;
    std::string GetErrorMessage() override { return LockedGet(m_errorMessage); }
    void ExecutePlayerCommand(TPlayerCommand iCommand) override;

    // ILevelInfo: the PFL control's levels while pre-listening, else the on-air control's.
    int32_t GetLevelChannelCount() override;
    bool GetLevels(TLevelArray& oLevels) override;

    // Parses one remote command text addressed to this player and executes it; texts for
    // other players or of other forms are ignored.
    virtual void ExecuteCommand(const std::string& iCommand);

    // What the owners call.
    // Only with PFL off in psEmpty or psError. A prebuffered iSourceControl is taken over when
    // its source can move to this player's devices; otherwise the item is built anew.
    void LoadItem(const TRef<IPlaylistItem>& iItem, bool iAsync,
                  const TRef<ISourceControl>& iSourceControl = nullptr);
    void AttachSourceControl(const TRef<ISourceControl>& iSourceControl);
    void Unload();
    bool DoStart();
    void DoStop();
    bool DoPause();
    void DoReset();
    void DoFadeOut();
    // Raises "No item" or "Error opening PFL source: %s" when the PFL control cannot be made.
    void SwitchPFL(bool iOn);
    void ReleaseSourceControl();
    void ReleasePFLSourceControl();
    void UpdateSourceControls();
    void UpdateDevices();
    virtual void SetState(TPlayerState iState);

    TPlayerType GetPlayerType() const { return m_playerType; }
    int32_t GetPlaylistIndex() const { return m_playlistIndex; }
    TPlayerControlOptions GetRuntimeOptions() { return LockedGet(m_runtimeOptions); }
    void SetRuntimeOptions(TPlayerControlOptions iValue);
    TRef<IPlaybackDevice> GetPlaybackDevice() { return LockedGet(m_device); }
    TRef<IPlaybackDevice> GetPFLDevice() { return LockedGet(m_pflDevice); }

    TCommandEvent OnCommand;
    TCanOpenEvent OnCanOpen;
    TOpenEvent OnOpen;

protected:
    // The section of the player's device nodes ("<section>" and "<section>_PFL").
    virtual std::string GetConfigSection() = 0;
    // Adds the player's device nodes to the instance's audio device configuration.
    virtual void RegisterAudioDevices() = 0;

    void SetPlayerType(TPlayerType iValue) { m_playerType = iValue; }
    void SetPlaylistIndex(int32_t iValue) { m_playlistIndex = iValue; }
    void SetCommandID(const std::string& iValue) { m_commandID = iValue; }

    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void UpdateStarted() override;
    void CollectChanges(bool& ioChanged) override;
    void IncUpdateState() override;
    void NotifyChange() override;

    // Inside a bracket: the flags collected so far become iFlags, or iFlags is added to them.
    void ReplaceFlags(TChangeFlags iFlags) { m_flags = iFlags; }
    void AddFlags(TChangeFlags iFlags) { m_flags |= iFlags; }

    // Player type, playlist index, index: the data every player message starts with.
    TVariantArray Origin() const;

private:
    struct TDeviceSet {
        TRef<IPlaybackDevice> Device;
        TRef<IPlaybackDeviceList> Regions;
        std::vector<TRef<IInterface>> Lockers; // keep the devices open
    };
    TDeviceSet TakeDevices(const std::string& iNode);
    // Adds the device's locker; a device whose locker fails is logged and left unheld.
    void HoldDevice(const TRef<IPlaybackDevice>& iDevice, std::vector<TRef<IInterface>>& ioLockers);
    static void MoveSource(const TRef<ISourceControl>& iControl, const TDeviceSet& iDevices);
    bool TakeOverPrebuffered(const TRef<ISourceControl>& iSourceControl);
    void FinishAsyncLoad();
    void SourceControlEOF(const TMessageRef& iMessage);
    void PostStop(TTimeValue iDuration);
    void Observe(IObservable* iTarget);
    void StopObserving(IObservable* iTarget);

    TPlayerType m_playerType = ptOrdinaryPlayer;
    int32_t m_playlistIndex = 0;
    const int32_t m_index;
    std::string m_commandID;
    std::string m_caption;
    TColor m_color = kInitialColor;
    TPlayerState m_state = psEmpty;
    TRef<IPlaybackDevice> m_device;
    TRef<IPlaybackDeviceList> m_regionDevices;
    TRef<IPlaybackDevice> m_pflDevice;
    TRef<IPlaybackDeviceList> m_pflRegionDevices;
    std::vector<TRef<IInterface>> m_lockers;
    std::vector<TRef<IInterface>> m_pflLockers;
    TRef<ISourceControl> m_onAirControl;
    TRef<ISourceControl> m_pflControl;
    TRef<IPlaylistItem> m_item;
    TTimeValue m_eofWarning = 10.0;
    bool m_isNext = false;
    float m_volume = 0;
    bool m_pfl = false;
    TPlayerControlOptions m_options = kInitialOptions;
    TPlayerControlOptions m_runtimeOptions;
    std::string m_errorMessage;
    bool m_autoFadeOut = false;
    bool m_hookFlag = false;
    TChangeFlags m_flags = 0;
    bool m_observingServices = false;
    std::unique_ptr<TPlayerSourceLoader> m_loader;
    std::unique_ptr<TPlayerCommandPatterns> m_commandPatterns;
};

// Frees a player when its owner lets go of it.
struct TPlayerControlFree {
    void operator()(TPlayerControl* iPlayer) const { iPlayer->Free(); }
};
template <class T = TPlayerControl> using TPlayerControlPtr = std::unique_ptr<T, TPlayerControlFree>;

// A new player of kind T, constructed in two phases and owned by the caller.
template <class T, class... Args> TPlayerControlPtr<T> NewPlayerControl(Args&&... args) {
    return TPlayerControlPtr<T>(New<T>(std::forward<Args>(args)...).get());
}

} // namespace kestrova
