#pragma once
// TBaseSourceControl: owns the source a device built for one item and drives it. It hands the
// source the item's cue data with markers of its own, so that the source reports each cue
// position and the EOF warning point, and turns those reports into the automatic fade-out,
// cue-out, loop and rewind rules.
//
// Lock order: the control calls its source with its own lock held; the source never calls the
// control, its events arrive as messages in the dispatcher thread.

#include "core/contracts/audio_device_list.h"
#include "core/contracts/level_info.h"
#include "core/contracts/playlist.h"
#include "core/cue_positions.h"
#include "core/update_object.h"
#include "playout/source_control.h"

#include <array>

namespace kestrova {

class TBaseSourceControl : public TUpdateObject,
                           public virtual ISourceControl,
                           public virtual ILevelInfo {
    KESTROVA_CLASS(TBaseSourceControl)
public:
    // The source the item builds on iDevice; a failing build raises to the caller.
    static TRef<TBaseSourceControl> Create(const TInstanceRef& iInstance,
                                           const TRef<IPlaylistItem>& iItem,
                                           const TRef<IPlaybackDevice>& iDevice,
                                           const TRef<IPlaybackDeviceList>& iRegionDevices);
    // A mix of iItems as one source on iDevice, played for a new silence item that takes the
    // mix's duration. iItem (may be empty) is handed to the device; iRegionDevices is unused.
    static TRef<TBaseSourceControl> CreateFromMultiPlaylist(
        const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
        const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
        const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices);

    // ISourceControl
    TRef<IPlaylistItem> GetItem() override;
    TRef<IAudioSource> GetSource() override;
    bool IsCueable() override { return m_cueable; } // fixed at construction
    bool IsPlaying() override;
    TTimeValue GetDuration() override { return m_duration; } // fixed at construction
    TTimeValue GetPosition() override;
    void SetPosition(TTimeValue iValue) override;
    TSourceControlState GetState() override { return LockedGet(m_state); }
    TSourceControlOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TSourceControlOptions iValue) override;
    TDateTime GetStartTime() override { return LockedGet(m_startTime); }
    TTimeValue GetStartPosition() override { return LockedGet(m_startPosition); }
    float GetVolume() override { return LockedGet(m_volume); }
    void SetVolume(float iValue) override;
    TTimeValue GetEOFWarning() override { return LockedGet(m_eofWarning); }
    void SetEOFWarning(TTimeValue iValue) override;
    TTimeValue GetPlaybackDuration() override;
    bool IsAfterStartNext() override { return LockedGet(m_afterStartNext); }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void FadeOut() override;
    void EndMon(TTimeValue iDuration) override;

    // ILevelInfo: the source's levels, none when it has no level info.
    int32_t GetLevelChannelCount() override;
    bool GetLevels(TLevelArray& oLevels) override;

    // Observes the item and the source and hands the source its first cue data.
    void AfterConstruction() override;
    // A control released while it plays runs DoStopped; the source is not stopped.
    void BeforeDestruction() override;

    // Hands the source the item's cue data with the markers and resets a stopped source.
    void UpdateCueData();

protected:
    // iSource is what iItem (or the device, for a mix) built.
    TBaseSourceControl(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                       const TRef<IAudioSource>& iSource);
    template <class U, class... A> friend TRef<U> New(A&&...);

    // A player whose device could not be made has none: loading on it fails like any build.
    static const TRef<IPlaybackDevice>& RequireDevice(const TRef<IPlaybackDevice>& iDevice);

    // The two ways of building, shared by every kind of control.
    // A kind's options are set once the control is complete.
    template <class T>
    static TRef<T> NewControl(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                              const TRef<IPlaybackDevice>& iDevice,
                              const TRef<IPlaybackDeviceList>& iRegionDevices,
                              TSourceControlOptions iOptions = {}) {
        TRef<IAudioSource> source = iItem->BuildSource(RequireDevice(iDevice), iRegionDevices);
        TRef<T> control = New<T>(iInstance, iItem, source);
        control->SetOptions(iOptions);
        return control;
    }
    template <class T>
    static TRef<T> NewControlFromMultiPlaylist(const TInstanceRef& iInstance,
                                               const TRef<IPlaylistItem>& iItem,
                                               const TRef<IMultiPlaylist>& iItems,
                                               const TRegions& iRegions,
                                               const TRef<IPlaybackDevice>& iDevice,
                                               TSourceControlOptions iOptions = {}) {
        TRef<IPlaylistItem> silence = NewSilenceItem(iInstance);
        TRef<IAudioSource> source = RequireDevice(iDevice)->BuildMultiSource(iItem, iItems, iRegions, false);
        TRef<T> control = New<T>(iInstance, silence, source);
        control->SetOptions(iOptions);
        return control;
    }

    // Under the control's lock.
    virtual void DoStarted() {}
    virtual void DoStopped() {}
    virtual void HandleCueEvent(TCuePositionType iType);

    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

    // Stores a new state and marks every change flag.
    void SetState(TSourceControlState iState);
    void DoFadeOut(bool iManual);

    const TRef<IPlaylistItem>& Item() const { return m_item; }

private:
    static TRef<IPlaylistItem> NewSilenceItem(const TInstanceRef& iInstance);
    bool HookMode() const { return m_options.Contains(scoHookMode); }
    // The end of the item: "SOURCECONTROL_EOF", then rewound, or left at the end.
    void EndItem(bool iPauseSource);
    void EndAtCue();
    void SourceEOF();
    void SourceEndOfFade();
    void RestartLoop();
    void ApplyChangedOptions(TSourceControlOptions iChanged);

    TRef<IAudioSource> m_source;
    TRef<ILevelInfo> m_levelInfo;
    TRef<IPlaylistItem> m_item;
    bool m_cueable = false;
    TSourceControlState m_state = scsStopped;
    TSourceControlOptions m_options;
    TTimeValue m_eofWarning = 0;
    TRef<ICueDataItem> m_eofWarningItem;
    std::array<TRef<ICueDataItem>, EnumCount<TCuePositionType>()> m_markers;
    TTimeValue m_duration = 0;
    TDateTime m_startTime;
    TTimeValue m_startPosition = 0;
    float m_volume = 0;
    bool m_afterStartNext = false;
    int64_t m_startTick = 0;
    bool m_observing = false;
};

} // namespace kestrova
