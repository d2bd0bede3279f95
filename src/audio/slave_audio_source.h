#pragma once
// TSlaveAudioSource: a timed silence source that drives other sources, its slaves. It starts,
// pauses, stops, fades, seeks and moves them together and ends them when its own duration has
// run out, so that an endless input plays for its item's duration and the parts of an
// aggregated item play together. What the slaves report themselves is not its concern.

#include "audio/silence_audio_source.h"

#include <vector>

namespace kestrova {

class TSlaveAudioSource : public TSilenceAudioSource {
    KESTROVA_CLASS(TSlaveAudioSource)
public:
    static TRef<TSlaveAudioSource> CreateForSource(const TInstanceRef& iInstance,
                                                   const TRef<IAudioSource>& iSource,
                                                   TTimeValue iDuration,
                                                   const TRef<IPlaylistItem>& iItem);
    // Every element taken as a source in list order; one that is none raises EIntfCastError.
    static TRef<TSlaveAudioSource> CreateForSources(const TInstanceRef& iInstance,
                                                    const std::vector<TRef<IInterface>>& iSources,
                                                    TTimeValue iDuration,
                                                    const TRef<IPlaylistItem>& iItem);

    TAudioSourceCapabilities GetCapabilities() override;
    void SetOptions(TAudioSourceOptions iValue) override;
    // True when every slave can move; after the first that cannot, no other is asked.
    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                         const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                      const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    // The slaves' channels one after the other.
    int32_t GetLevelChannelCount() override;
    bool GetLevels(TLevelArray& oLevels) override;

protected:
    TSlaveAudioSource(const TInstanceRef& iInstance, std::vector<TRef<IAudioSource>> iSlaves,
                      TTimeValue iDuration, const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoFadeOut(TTimeValue iDuration) override;
    void ApplyVolume(float iValue) override;
    void DoSetPosition(TTimeValue iValue) override;
    std::string DoGetDynamicTitle() override;
    void EndOfFile() override;
    void EndOfFade() override;

private:
    void StopSlaves();

    const std::vector<TRef<IAudioSource>> m_slaves;
    std::vector<TRef<ILevelInfo>> m_slaveLevels; // of the slaves that offer levels
};

} // namespace kestrova
