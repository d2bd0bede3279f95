/*
 * Plays one client stream of a shared stream as a decoding input of a device's mixer. Construction
 * only checks the speaker pair; the client stream is taken in AfterConstruction, set up and added
 * to the mixer, and BeforeDestruction undoes this in reverse. A device change keeps the same
 * client stream and moves it from one mixer to the other, so m_mixer and m_speakers tell where the
 * channel sits now.
 */
#include "audio/bass_mix_shared_stream_source.h"

#include "audio/bass_mix_playback_device.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassMixSharedStreamSource)

namespace {

// Used for the first add and for a device change alike, so a moved channel gets the same buffering
// as a new one.
uint32_t MixerFlags(int32_t iSpeakers) { return SpeakerFlags(iSpeakers) | sound::MIXER_BUFFER; }

} // namespace

TBassMixSharedStreamSource::TBassMixSharedStreamSource(const TInstanceRef& iInstance, uint8_t iSpeakers,
                                                       const TRef<IBassMixer>& iMixer, int32_t iTimeout,
                                                       TTimeValue iDelay,
                                                       const TRef<IBassSharedStream>& iSharedStream,
                                                       const TRef<IPlaylistItem>& iItem)
    : TBaseBassSharedStreamSource(iInstance, 0, iTimeout, iDelay, iSharedStream, iItem), m_mixer(iMixer),
      m_speakers(iSpeakers) {
    SpeakerFlags(m_speakers); // an index out of range fails here, before a client is taken
}

TRef<TBassMixSharedStreamSource> TBassMixSharedStreamSource::Create(const TInstanceRef& iInstance, uint8_t iSpeakers,
                                                                    const TRef<IBassMixer>& iMixer, int32_t iTimeout,
                                                                    TTimeValue iDelay,
                                                                    const TRef<IBassSharedStream>& iSharedStream,
                                                                    const TRef<IPlaylistItem>& iItem) {
    return New<TBassMixSharedStreamSource>(iInstance, iSpeakers, iMixer, iTimeout, iDelay, iSharedStream, iItem);
}

void TBassMixSharedStreamSource::AfterConstruction() {
    TBaseBassSharedStreamSource::AfterConstruction();
    SetIsMixerChannel(true);
    // A decoding channel can't be played by itself; the mixer pulls its data once it has been
    // added below.
    SetChannel(SharedStream()->GetClientStream(sound::STREAM_DECODE));
    SetupChannel();
    TUpdateBracket bracket(this);
    CheckBass("BASS_Mixer_StreamAddChannel",
              sound::Mixer_StreamAddChannel(m_mixer->GetChannel(), Channel(), MixerFlags(m_speakers)));
}

void TBassMixSharedStreamSource::BeforeDestruction() {
    sound::HSTREAM channel;
    {
        TUpdateBracket bracket(this);
        // The handle is taken and cleared within one bracket, so the source no longer names the
        // channel by the time it is given back.
        channel = Channel();
        SetChannel(0);
    }
    // Zero means no client stream was ever taken, and there is nothing to return.
    if (channel != 0) {
        // Leaves the mixer first, then goes back to the shared stream that handed it out; the
        // source does not free the handle itself.
        sound::Mixer_ChannelRemove(channel);
        SharedStream()->FreeClientStream(channel);
    }
    TBaseBassSharedStreamSource::BeforeDestruction();
}

bool TBassMixSharedStreamSource::CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                                 const TRef<IPlaybackDeviceList>&) {
    return Supports<IBassMixPlaybackDevice>(iDevice) != nullptr;
}

void TBassMixSharedStreamSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                              const TRef<IPlaybackDeviceList>&) {
    TRef<IBassMixPlaybackDevice> device = Supports<IBassMixPlaybackDevice>(iDevice);
    // Thrown before anything is touched, so a refused device leaves the source playing in its old
    // mixer.
    if (!device) throw Exception("ChangeDevice: not supported");
    TUpdateBracket bracket(this);
    // Must come before the add: the channel leaves the old mixer before it becomes an input of the
    // new one.
    sound::Mixer_ChannelRemove(Channel());
    m_mixer = device->GetMixer();
    m_speakers = static_cast<uint8_t>(device->GetMixerSpeakers());
    sound::Mixer_StreamAddChannel(m_mixer->GetChannel(), Channel(), MixerFlags(m_speakers));
}

} // namespace kestrova
