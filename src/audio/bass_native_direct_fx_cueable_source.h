#pragma once
// TBassNativeDirectFXCueableSource: a direct source with a tempo stream over its decoder, so that
// tempo (percent) and pitch (semitones) can change while it plays. The decoder only feeds the
// tempo stream; the tempo stream is what plays on the card, on the pair.

#include "audio/bass_native_direct_cueable_source.h"

namespace kestrova {

class TBassNativeDirectFXCueableSource : public TBassNativeDirectCueableSource {
    KESTROVA_CLASS(TBassNativeDirectFXCueableSource)
public:
    static TRef<TBassNativeDirectFXCueableSource> CreateForFile(
        const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
        const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const std::string& iFilename,
        const TRef<IPlaylistItem>& iItem);
    static TRef<TBassNativeDirectFXCueableSource> CreateForStream(
        const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
        const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const TRef<IStream>& iStream,
        const TRef<IPlaylistItem>& iItem);

    using TBassNativeDirectCueableSource::TBassNativeDirectCueableSource;

    // The decoder's: the flags given and STREAM_DECODE, no speaker flags.
    uint32_t GetStreamFlags() override;
    // For tests: the flags the tempo stream was made with.
    uint32_t TempoFlags() const { return m_tempoFlags; }

protected:
    // The decoder goes into a tempo stream that frees it with itself.
    void SetupChannel() override;
    void ApplyTempo(float iValue) override;
    void ApplyPitch(float iValue) override;

private:
    uint32_t m_tempoFlags = 0;
};

} // namespace kestrova
