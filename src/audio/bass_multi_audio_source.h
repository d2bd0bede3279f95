#pragma once
// TBassMultiAudioSource: a multi-playlist played as one source. Its channel is a sub-mixer into
// which a stream multiplexer plays the timeline; on a mix output the sub-mixer is itself an
// input of the device's mixer, on a direct output a stereo mixer played on the card itself. Source position 0 is the timeline's earliest cue-in, each child
// is logged with its own GUID, and the child that started last gives the dynamic title.

#include "audio/base_bass_cueable_source.h"
#include "audio/base_bass_mixer.h"
#include "audio/bass_native_physical_playback_device.h"
#include "audio/bass_stream_multiplexer.h"
#include "core/contracts/audio_source.h"

namespace kestrova {

class TBassMultiAudioSource final : public TBaseBassCueableSource, public virtual IMultiAudioSource {
    KESTROVA_CLASS(TBassMultiAudioSource)
public:
    // The mix-output form. Without iItem a new silence item stands for the whole timeline.
    struct TMixOutput {
        TRef<IBassMixer> Mixer;
        uint8_t Speakers = 0;
        uint32_t StreamFlags = 0;
        bool MultiRegion = false;
        bool Failsafe = false;
    };
    TBassMultiAudioSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                          const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                          const TMixOutput& iOutput);
    // The direct-output form: the sub-mixer plays on the card, on the pair, and holds the card.
    struct TDirectOutput {
        TRef<IBassNativePhysicalPlaybackDevice> PhysicalDevice;
        uint8_t Speakers = 0;
        uint32_t StreamFlags = 0;
        bool Failsafe = false;
    };
    TBassMultiAudioSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                          const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                          const TDirectOutput& iOutput);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TAudioSourceCapabilities GetCapabilities() override {
        return {ascCueable, ascDynamicTitle, ascCueMode};
    }

    // IMultiAudioSource
    TTimeValue GetMinCueIn() override;
    // iFrom is not used: the current position takes its place.
    TTimeValue FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue GetItemOffset(int32_t iIndex) override;
    void SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) override;

protected:
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoReset(bool iHookMode) override;
    TTimeValue DoGetDuration() override;
    TTimeValue DoGetPosition() override;
    void DoSetPosition(TTimeValue iValue) override;
    std::string DoGetDynamicTitle() override;

public:
    // For tests: the sub-mixer and the flags given.
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }
    uint32_t StreamFlags() const { return m_streamFlags; }

private:
    // The sub-mixer of the output form.
    sound::HSTREAM CreateSubMixer();
    static TRef<IPlaylistItem> ItemOrSilence(const TInstanceRef& iInstance,
                                             const TRef<IPlaylistItem>& iItem);
    // Places the timeline so that the sub-mixer's byte 0 is source position iPosition.
    void PlaceAt(TTimeValue iPosition);
    bool LogsChildren();
    void ChildStarted(const TRef<IPlaylistItem>& iItem, const std::string& iPlayGUID, TRegion iRegion);
    void ChildStopped(const TRef<IPlaylistItem>& iItem, TTimeValue iPlayedTime,
                      const std::string& iPlayGUID, TRegion iRegion);

    TRef<IBassMixer> m_mixer;
    TRef<IBassNativePhysicalPlaybackDevice> m_physicalDevice;
    uint8_t m_speakers = 0;
    uint32_t m_streamFlags = 0;
    bool m_multiRegion = false;
    bool m_failsafe = false;
    TRegions m_regions;
    TRef<IMultiPlaylist> m_items; // until AfterConstruction has built the multiplexer
    TBassStreamMultiplexer* m_multiplexer = nullptr; // owned
    TRef<IPlaylistItem> m_currentItem;
};

} // namespace kestrova
