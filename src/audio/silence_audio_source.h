#pragma once
// TSilenceAudioSource: plays nothing for a set duration. A clock thread gives it a position, cue
// points, fades and an end of file exactly like a real source; it is the base of the slave
// source.

#include "audio/audio_source.h"
#include "core/contracts/level_info.h"
#include "core/simple_thread.h"

#include <memory>

namespace kestrova {

class TSilenceAudioSource : public TBaseAudioSource, public virtual ILevelInfo {
    KESTROVA_CLASS(TSilenceAudioSource)
public:
    static TRef<TSilenceAudioSource> Create(const TInstanceRef& iInstance, TTimeValue iDuration,
                                            const TRef<IPlaylistItem>& iItem);

    TAudioSourceCapabilities GetCapabilities() override { return {ascCueable}; }
    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                         const TRef<IPlaybackDeviceList>& iRegionDevices) override {
        return true;
    }
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                      const TRef<IPlaybackDeviceList>& iRegionDevices) override {}

    // ILevelInfo: one channel of silence.
    int32_t GetLevelChannelCount() override { return 1; }
    bool GetLevels(TLevelArray& oLevels) override;

    // Starts the clock on the complete object.
    void AfterConstruction() override;
    // Marks the source closed, ends the clock thread, then tears the base down.
    void BeforeDestruction() override;

    // One pass of the clock every kClockIntervalMs.
    static constexpr int kClockIntervalMs = 5;

protected:
    TSilenceAudioSource(const TInstanceRef& iInstance, TTimeValue iDuration,
                        const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    void DoStart() override;
    void DoFadeOut(TTimeValue iDuration) override;
    TTimeValue DoGetDuration() override { return m_duration; }
    TTimeValue DoGetPosition() override { return m_position; }
    void DoSetPosition(TTimeValue iValue) override;

private:
    // The clock thread.
    void ClockRoutine(TSimpleThread& thread);
    // One pass, inside the source's update bracket while it plays.
    void ClockPass();
    void ReportCueItemsPassed();

    const TTimeValue m_duration;
    TTimeValue m_position = 0;
    TTimeValue m_lastPosition = -1.0; // no cue check before the first pass
    int64_t m_originTick = 0;         // the tick at which position 0 would have been played
    TTimeValue m_fadeEnd = -1.0;      // -1: no fade runs
    std::unique_ptr<TSimpleThread> m_timerThread;
};

} // namespace kestrova
