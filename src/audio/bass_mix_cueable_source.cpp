/*
 * Decodes a file, URL or stream and feeds it to a device's mixer. AfterConstruction makes the
 * decoder and lets SetupChannel finish it; from then on starting and pausing come down to adding
 * the channel to the mixer or removing it, and stopping also rewinds. m_inMixer records which
 * state holds, and decides whether a position call goes through the mixer's functions.
 * ChangeDevice swaps the mixer and carries a playing channel across.
 */
#include "audio/bass_mix_cueable_source.h"

#include "audio/network_file_stream.h"
#include "audio/bass_mix_playback_device.h"
#include "audio/mixer_hand_over.h"
#include "core/gain.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassMixCueableSource)

TBassMixCueableSource::TBassMixCueableSource(const TInstanceRef& iInstance, uint32_t iStreamFlags, uint8_t iSpeakers,
                                             const TRef<IBassMixer>& iMixer, TSource iSource,
                                             const TRef<IPlaylistItem>& iItem)
    : TBaseBassCueableSource(iInstance, iItem), m_mixer(iMixer), m_speakers(iSpeakers),
      m_streamFlags(iStreamFlags | sound::STREAM_DECODE), m_source(std::move(iSource)) {
    SpeakerFlags(m_speakers); // an index out of range fails here, before anything is made
}

TRef<TBassMixCueableSource> TBassMixCueableSource::CreateForFile(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                                 uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                                 const std::string& iFilename,
                                                                 const TRef<IPlaylistItem>& iItem) {
    return New<TBassMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                      TSource{TOrigin::oFile, iFilename, nullptr}, iItem);
}

TRef<TBassMixCueableSource> TBassMixCueableSource::CreateForURL(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                                uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                                const std::string& iURL,
                                                                const TRef<IPlaylistItem>& iItem) {
    return New<TBassMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                      TSource{TOrigin::oURL, iURL, nullptr}, iItem);
}

TRef<TBassMixCueableSource> TBassMixCueableSource::CreateForStream(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                                   uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                                                                   const TRef<IStream>& iStream,
                                                                   const TRef<IPlaylistItem>& iItem) {
    return New<TBassMixCueableSource>(iInstance, iStreamFlags, iSpeakers, iMixer,
                                      TSource{TOrigin::oStream, {}, iStream}, iItem);
}

// For a file or stream, a failed open comes back as handle 0, which AfterConstruction stores
// before SetupChannel runs.
sound::HSTREAM TBassMixCueableSource::CreateDecoder() {
    switch (m_source.origin) {
    case TOrigin::oFile:
        return sound::StreamCreateFile(m_source.name, m_streamFlags);
    case TOrigin::oURL:
        return OpenNetworkFile(m_source.name, m_streamFlags);
    case TOrigin::oStream:
        SetFileStream(m_source.stream);
        // BASS gets a plain pointer as user data and reads through the callbacks; the reference in
        // m_source is what keeps the stream object alive behind it.
        return sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER, m_streamFlags, &BassStreamFileProcs(),
                                           m_source.stream.get());
    }
    return 0;
}

void TBassMixCueableSource::AfterConstruction() {
    TBaseBassCueableSource::AfterConstruction();
    TUpdateBracket bracket(this);
    SetIsMixerChannel(true);
    SetChannel(CreateDecoder());
    // Virtual, and called here because a constructor would not reach a derived override. An
    // override may replace the channel stored just above.
    SetupChannel();
}

void TBassMixCueableSource::BeforeDestruction() {
    {
        TUpdateBracket bracket(this);
        // The channel leaves the mixer before the base class tears down, and the bracket closes
        // before that call.
        RemoveFromMixer();
    }
    TBaseBassCueableSource::BeforeDestruction();
}

// Mix-time syncs fire when the mixer takes the data, not when it is heard.
uint32_t TBassMixCueableSource::GetSyncFlags() { return sound::SYNC_MIXTIME; }

// Being in the mixer is what counts as playing, so paused and stopped both give false.
bool TBassMixCueableSource::GetIsPlaying() { return LockedGetBoolean(m_inMixer); }

// Built anew from m_speakers for each use, so a pair changed by ChangeDevice counts at once.
// MIXER_BUFFER keeps the channel's data so that levels and samples can be read through the mixer.
uint32_t TBassMixCueableSource::MixerFlags() const { return SpeakerFlags(m_speakers) | sound::MIXER_BUFFER; }

void TBassMixCueableSource::AddToMixer() {
    CheckBass("BASS_Mixer_StreamAddChannel",
              sound::Mixer_StreamAddChannel(m_mixer->GetChannel(), Channel(), MixerFlags()));
    // Set only once the add has succeeded: if CheckBass raises, the source does not count as
    // playing.
    m_inMixer = true;
}

void TBassMixCueableSource::RemoveFromMixer() {
    // Makes removal repeatable: a pause followed by a stop and destruction takes the channel out
    // once.
    if (!m_inMixer) return;
    sound::Mixer_ChannelRemove(Channel());
    m_inMixer = false;
}

void TBassMixCueableSource::DoStart() {
    // A fade cut short by a stop froze with the channel; setting the volume ends it silently,
    // and its end sync must not fire for the next fade.
    RemoveFadeSync();
    // BASS wants a linear factor, so 0 dB becomes 1. It is set before the channel joins the mixer,
    // so that the first data mixed already has the right volume.
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_VOL, static_cast<float>(DBToLinear(GetVolume())));
    AddToMixer();
}

// Nothing rewinds here, unlike in DoStop, so DoStart resumes from where the channel was removed.
void TBassMixCueableSource::DoPause() { RemoveFromMixer(); }

void TBassMixCueableSource::DoStop() {
    // Taken out first, so that the plain seek below acts on a channel no mixer is pulling from.
    RemoveFromMixer();
    sound::ChannelSetPosition(Channel(), 0, sound::POS_BYTE);
    sound::ChannelUpdate(Channel(), 0);
}

TTimeValue TBassMixCueableSource::DoGetPosition() {
    // The mixer can report a position only for a channel plugged into it; in cue mode or outside
    // the mixer the base class answers.
    if (InCueMode() || !m_inMixer) return TBaseBassCueableSource::DoGetPosition();
    return sound::ChannelBytes2Seconds(Channel(), sound::Mixer_ChannelGetPosition(Channel(), sound::POS_BYTE));
}

void TBassMixCueableSource::DoSetPosition(TTimeValue iValue) {
    // A seek in cue mode is dropped without an error.
    if (InCueMode()) return;
    // At 44100 Hz, stereo, 16-bit, 2.5 seconds become 441000 bytes.
    const sound::QWORD bytes = sound::ChannelSeconds2Bytes(Channel(), iValue);
    // While mixed, the seek must go through the mixer, which also resets what it holds for this
    // channel; a plain seek would leave that state stale.
    if (m_inMixer)
        sound::Mixer_ChannelSetPosition(Channel(), bytes, sound::POS_BYTE);
    else
        sound::ChannelSetPosition(Channel(), bytes, sound::POS_BYTE);
}

bool TBassMixCueableSource::CanChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>&) {
    // The same test guards ChangeDevice, so a device accepted here does not raise "not supported"
    // there.
    return Supports<IBassMixPlaybackDevice>(iDevice) != nullptr;
}

void TBassMixCueableSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>&) {
    TRef<IBassMixPlaybackDevice> device = Supports<IBassMixPlaybackDevice>(iDevice);
    if (!device) throw Exception("ChangeDevice: not supported");
    // Declared outside the block because Finish needs it after the bracket has closed.
    TMixerHandOver handOver;
    {
        TUpdateBracket bracket(this);
        // Keeps the old mixer referenced past the next assignment, since Move needs both.
        const TRef<IBassMixer> left = m_mixer;
        m_mixer = device->GetMixer();
        // Must precede Move, whose MixerFlags() argument reads the new speaker pair.
        m_speakers = static_cast<uint8_t>(device->GetMixerSpeakers());
        // A source that is not playing only switches fields; its next DoStart adds it to the new
        // mixer.
        if (m_inMixer) handOver.Move(left, m_mixer, Channel(), MixerFlags());
    }
    // Outside the lock: the old mixer plays out what it took of the channel before it may go.
    handOver.Finish();
}

} // namespace kestrova
