#pragma once
// TBassMixCueableSource: a file, network file or virtual file decoded into a device's mixer. The
// channel is in the mixer only while the source plays; pausing takes it out at the frame the
// mixer had reached, so a start continues there. Positions and syncs go by what the mixer takes.

#include "audio/base_bass_cueable_source.h"
#include "audio/base_bass_mixer.h"
#include "core/contracts/stream.h"

#include <string>

namespace kestrova {

class TBassMixCueableSource : public TBaseBassCueableSource {
    KESTROVA_CLASS(TBassMixCueableSource)
public:
    // iSpeakers is a speaker pair index (0: the mixer's own routing).
    static TRef<TBassMixCueableSource> CreateForFile(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                     uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                     const std::string& iFilename, const TRef<IPlaylistItem>& iItem);
    // A network file whose length is unknown (an endless stream) raises EBassAudio.
    static TRef<TBassMixCueableSource> CreateForURL(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                    uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                    const std::string& iURL, const TRef<IPlaylistItem>& iItem);
    static TRef<TBassMixCueableSource> CreateForStream(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                       uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                       const TRef<IStream>& iStream, const TRef<IPlaylistItem>& iItem);

    bool GetIsPlaying() override;
    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    // Moves the channel to the device's mixer; a playing source goes on there at the same frame.
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // Where the channel comes from.
    enum class TOrigin : uint8_t { oFile, oURL, oStream };
    struct TSource {
        TOrigin origin;
        std::string name; // path or URL
        TRef<IStream> stream;
    };

    TBassMixCueableSource(const TInstanceRef& iInstance, uint32_t iStreamFlags, uint8_t iSpeakers,
                          const TRef<IBassMixer>& iMixer, TSource iSource, const TRef<IPlaylistItem>& iItem);

protected:
    uint32_t GetSyncFlags() override;
    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    TTimeValue DoGetPosition() override;
    void DoSetPosition(TTimeValue iValue) override;

    uint32_t StreamFlags() const { return m_streamFlags; }

private:
    sound::HSTREAM CreateDecoder();
    uint32_t MixerFlags() const;
    void AddToMixer();
    void RemoveFromMixer();

    TRef<IBassMixer> m_mixer;
    bool m_inMixer = false;
    uint8_t m_speakers;
    const uint32_t m_streamFlags;
    TSource m_source;
};

} // namespace kestrova
