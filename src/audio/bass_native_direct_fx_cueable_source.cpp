/*
 * Adds tempo and pitch control to a direct source by putting a tempo stream over its decoder. The
 * base class's AfterConstruction creates the decoder with the flags from GetStreamFlags, then
 * calls SetupChannel, which wraps it and makes the tempo stream the source's channel. From then on
 * Channel() no longer names the decoder.
 */
#include "audio/bass_native_direct_fx_cueable_source.h"

#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound/sound_graph.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeDirectFXCueableSource)

TRef<TBassNativeDirectFXCueableSource> TBassNativeDirectFXCueableSource::CreateForFile(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const std::string& iFilename,
    const TRef<IPlaylistItem>& iItem) {
    return New<TBassNativeDirectFXCueableSource>(iInstance, iStreamFlags, iSpeakers, iPhysical,
                                                 TSource{TOrigin::oFile, iFilename, nullptr}, iItem);
}

TRef<TBassNativeDirectFXCueableSource> TBassNativeDirectFXCueableSource::CreateForStream(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const TRef<IStream>& iStream,
    const TRef<IPlaylistItem>& iItem) {
    return New<TBassNativeDirectFXCueableSource>(iInstance, iStreamFlags, iSpeakers, iPhysical,
                                                 TSource{TOrigin::oStream, {}, iStream}, iItem);
}

// No speaker flags, since the decoder is not heard itself; the tempo stream gets them in
// SetupChannel.
uint32_t TBassNativeDirectFXCueableSource::GetStreamFlags() { return GivenFlags() | sound::STREAM_DECODE; }

void TBassNativeDirectFXCueableSource::SetupChannel() {
    if (Channel() == 0) throw EBassAudio(BassErrorText(sound::ErrorGetCode()));
    // FX_FREESOURCE makes freeing the tempo stream free the decoder too, so the source has just
    // one handle to look after.
    m_tempoFlags = SpeakerFlags(Speakers()) | GivenFlags() | sound::FX_FREESOURCE;
    const sound::HSTREAM tempo = sound::FX_TempoCreate(Channel(), m_tempoFlags);
    if (tempo == 0) {
        // The decoder is freed with the tempo stream only once there is one.
        const int32_t error = sound::ErrorGetCode();
        // BASS calls overwrite the thread's error code, which is why it was read before this one.
        sound::StreamFree(Channel());
        // Cleared so that nothing later uses or frees the dead handle.
        SetChannel(0);
        throw EBassAudio(BassErrorText(error));
    }
    // Has to precede the base setup, which then works on the stream that is heard.
    SetChannel(tempo);
    TBassNativeDirectCueableSource::SetupChannel();
}

// The value is a change in percent: 0 keeps the normal speed, 10 plays a tenth faster.
void TBassNativeDirectFXCueableSource::ApplyTempo(float iValue) {
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_TEMPO, iValue);
}

// The value is in semitones, so 12 raises the sound by an octave and leaves the tempo alone.
void TBassNativeDirectFXCueableSource::ApplyPitch(float iValue) {
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_TEMPO_PITCH, iValue);
}

} // namespace kestrova
