#pragma once
// TBassFxMixCueableSource: a mixer source with a tempo stream between its decoder and the mixer,
// so that tempo (percent) and pitch (semitones) can change while it plays. Positions and syncs
// stay in the source's own time.

#include "audio/bass_mix_cueable_source.h"

namespace kestrova {

class TBassFxMixCueableSource : public TBassMixCueableSource {
    KESTROVA_CLASS(TBassFxMixCueableSource)
public:
    static TRef<TBassFxMixCueableSource> CreateForFile(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                       uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                       const std::string& iFilename, const TRef<IPlaylistItem>& iItem);
    static TRef<TBassFxMixCueableSource> CreateForURL(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                      uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                      const std::string& iURL, const TRef<IPlaylistItem>& iItem);
    static TRef<TBassFxMixCueableSource> CreateForStream(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                         uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                         const TRef<IStream>& iStream, const TRef<IPlaylistItem>& iItem);

    using TBassMixCueableSource::TBassMixCueableSource;

protected:
    // The decoder goes into a tempo stream that frees it with itself.
    void SetupChannel() override;
    void ApplyTempo(float iValue) override;
    void ApplyPitch(float iValue) override;
};

} // namespace kestrova
