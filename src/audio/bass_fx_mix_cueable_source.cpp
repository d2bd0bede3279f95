/*
 * Puts a BASS_FX tempo stream between the decoder and the mixer handling of the base class. The
 * factories only record where the data comes from; AfterConstruction of the base class makes the
 * decoder and then calls SetupChannel, which wraps it here. From then on Channel() is the tempo
 * stream, so inherited mixing, seeking and volume calls act on it, as do ApplyTempo and
 * ApplyPitch.
 */
#include "audio/bass_fx_mix_cueable_source.h"

#include "sound/bass_errors.h"
#include "sound/sound_graph.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassFxMixCueableSource)

TRef<TBassFxMixCueableSource> TBassFxMixCueableSource::CreateForFile(const TInstanceRef& iInstance,
                                                                     uint32_t iStreamFlags, uint8_t iSpeakers,
                                                                     const TRef<IBassMixer>& iMixer,
                                                                     const std::string& iFilename,
                                                                     const TRef<IPlaylistItem>& iItem) {
    return New<TBassFxMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                        TSource{TOrigin::oFile, iFilename, nullptr}, iItem);
}

TRef<TBassFxMixCueableSource> TBassFxMixCueableSource::CreateForURL(const TInstanceRef& iInstance,
                                                                    uint32_t iStreamFlags, uint8_t iSpeakers,
                                                                    const TRef<IBassMixer>& iMixer,
                                                                    const std::string& iURL,
                                                                    const TRef<IPlaylistItem>& iItem) {
    return New<TBassFxMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                        TSource{TOrigin::oURL, iURL, nullptr}, iItem);
}

TRef<TBassFxMixCueableSource> TBassFxMixCueableSource::CreateForStream(const TInstanceRef& iInstance,
                                                                       uint32_t iStreamFlags, uint8_t iSpeakers,
                                                                       const TRef<IBassMixer>& iMixer,
                                                                       const TRef<IStream>& iStream,
                                                                       const TRef<IPlaylistItem>& iItem) {
    // The name stays empty, since CreateDecoder uses only the stream for this origin.
    return New<TBassFxMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                        TSource{TOrigin::oStream, {}, iStream}, iItem);
}

void TBassFxMixCueableSource::SetupChannel() {
    // A decoder that failed to open arrives as channel 0. It is tested first, so that the error
    // code is read before FX_TempoCreate can replace it.
    if (Channel() == 0) throw EBassAudio(BassErrorText(sound::ErrorGetCode()));
    // A mixer takes only decoding channels, hence STREAM_DECODE. FX_FREESOURCE hands the decoder
    // to the tempo stream, whose handle replaces it in SetChannel; freeing that one handle frees
    // both.
    SetChannel(sound::FX_TempoCreate(Channel(), StreamFlags() | sound::STREAM_DECODE | sound::FX_FREESOURCE));
    // Runs after the swap, so that the base class sets up the tempo stream and not the decoder
    // inside it.
    TBassMixCueableSource::SetupChannel();
}

void TBassFxMixCueableSource::ApplyTempo(float iValue) {
    // A change in percent: 0 is normal speed, 25 plays 1.25 times as fast at the same pitch.
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_TEMPO, iValue);
}

void TBassFxMixCueableSource::ApplyPitch(float iValue) {
    // A shift in semitones: 12 is one octave up, -12 one down, with the speed unchanged.
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_TEMPO_PITCH, iValue);
}

} // namespace kestrova
