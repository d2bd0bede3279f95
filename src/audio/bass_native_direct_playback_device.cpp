/*
 * Builds the audio sources that play on one speaker pair of one sound card. Each Build method
 * gathers stream flags from the card's and the BASS manager's current options, then creates the
 * source class that fits the input, with m_physical and m_speakers as its placement. Files and
 * virtual files get the tempo form when pitching is on. Streams and record devices go through a
 * shared stream, and multi-playlists through a sub-mixer played on the card.
 */
#include "audio/bass_native_direct_playback_device.h"

#include "audio/bass_http_shared_stream.h"
#include "audio/bass_multi_audio_source.h"
#include "audio/bass_native_direct_cueable_source.h"
#include "audio/bass_native_direct_fx_cueable_source.h"
#include "audio/bass_native_direct_playback_device_mixer.h"
#include "audio/bass_native_direct_shared_stream_source.h"
#include "audio/bass_record_device.h"
#include "audio/bass_record_shared_stream.h"
#include "audio/direct_channel_move.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeDirectPlaybackDevice)

TBassNativeDirectPlaybackDevice::TBassNativeDirectPlaybackDevice(
    const TInstanceRef& iInstance, int32_t iSpeakers, const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical)
    : TBasePlaybackDevice(iInstance), m_physical(iPhysical), m_bassManager(GetBassManager(iInstance)),
      m_speakers(iSpeakers) {}

// Card and pair together make the ID, so the pairs of one card stay distinct: device index 2 with
// pair 1 gives "BASS:2:1".
std::string TBassNativeDirectPlaybackDevice::GetID() {
    return Format("BASS:%d:%d", m_physical->GetDeviceIndex(), m_speakers);
}

std::string TBassNativeDirectPlaybackDevice::GetDisplayName() {
    return Format("%s: %s - %s", "PulseAudio", m_physical->GetDeviceName().c_str(),
                  SpeakerPairCaption(m_speakers).c_str());
}

// The new reference is taken through get() before the temporary returned by CreateLocker dies at
// the end of the full expression. The Build methods hand back their sources in the same way.
TRef<IInterface> TBassNativeDirectPlaybackDevice::DoGetLocker() {
    return TRef<IInterface>(m_physical->CreateLocker(0).get());
}

// Read afresh on each call, so a change of the card's options reaches the sources built
// afterwards, not those already made.
uint32_t TBassNativeDirectPlaybackDevice::DeviceFlags() {
    return PlaybackDeviceOptionsToStreamFlags(m_physical->GetOptions());
}

uint32_t TBassNativeDirectPlaybackDevice::PrescanFlag() {
    return BassOptionsToStreamFlags(m_bassManager->GetOptions());
}

// Decides between the plain and the tempo form at build time; a source already built keeps its
// form.
bool TBassNativeDirectPlaybackDevice::Pitching() { return m_bassManager->GetOptions().Contains(boPitching); }

TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildFileSource(TItemRef iItem, const std::string& iFilename) {
    // Local files never get the prescan here: the layer's seeks in them are exact anyway.
    const uint32_t flags = DeviceFlags();
    // Set before the source is created, as in the other two file builders; the shared stream and
    // multi-playlist builders leave it out.
    m_physical->UseBufferSize(static_cast<uint32_t>(m_physical->GetBufferSize()));
    if (Pitching())
        return TRef<IAudioSource>(
            TBassNativeDirectFXCueableSource::CreateForFile(Instance(), flags, m_speakers, m_physical, iFilename, iItem)
                .get());
    return TRef<IAudioSource>(
        TBassNativeDirectCueableSource::CreateForFile(Instance(), flags, m_speakers, m_physical, iFilename, iItem)
            .get());
}

TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) {
    // Never the tempo form: a network file is read once, front to back.
    const uint32_t flags = PrescanFlag() | DeviceFlags();
    m_physical->UseBufferSize(static_cast<uint32_t>(m_physical->GetBufferSize()));
    return TRef<IAudioSource>(
        TBassNativeDirectCueableSource::CreateForURL(Instance(), flags, m_speakers, m_physical, iURL, iItem).get());
}

// Unlike a local file it takes the prescan flag, and unlike a network file it may get the tempo
// form.
TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildVirtualFileSource(TItemRef iItem, const TRef<IStream>& iFile) {
    const uint32_t flags = PrescanFlag() | DeviceFlags();
    m_physical->UseBufferSize(static_cast<uint32_t>(m_physical->GetBufferSize()));
    if (Pitching())
        return TRef<IAudioSource>(
            TBassNativeDirectFXCueableSource::CreateForStream(Instance(), flags, m_speakers, m_physical, iFile, iItem)
                .get());
    return TRef<IAudioSource>(
        TBassNativeDirectCueableSource::CreateForStream(Instance(), flags, m_speakers, m_physical, iFile, iItem)
            .get());
}

TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL,
                                                                             TTimeValue iDelay, int32_t iTimeout) {
    const uint32_t flags = PrescanFlag() | DeviceFlags();
    // The stream is looked up by its URL and the source is only a client of it, so the delay and
    // timeout go to the source and not to the lookup.
    TRef<IBassSharedStream> shared(GetSharedHTTPStream(Instance(), iURL).get());
    // The 0u is the prebuffer: a network stream asks for none here, whereas a record device gets
    // one.
    return TRef<IAudioSource>(New<TBassNativeDirectSharedStreamSource>(Instance(), flags, m_speakers, m_physical, 0u,
                                                                       iTimeout, iDelay, shared, iItem)
                                  .get());
}

TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildRecordDeviceSource(TItemRef iItem,
                                                                            const TRef<IRecordDevice>& iDevice,
                                                                            TTimeValue iDelay) {
    // Checked before the card is held or selected, so a device of another kind is refused with
    // nothing to undo.
    if (!Supports<IBassRecordDevice>(TRef<IInterface>(iDevice.get())))
        throw Exception(_("The record device is not compatible with this output device"));
    const uint32_t flags = PrescanFlag() | DeviceFlags();
    // The card is held while the input's client stream is made for it, until the source holds it.
    const TRef<IDeviceLocker> building = m_physical->CreateLocker(0);
    // The client stream made next belongs to the thread's current device, so this card has to be
    // selected first.
    SelectCard(m_physical);
    // The shared stream gets the speaker flags itself, unlike the network form, where the pair is
    // passed to the source alone.
    TRef<IBassSharedStream> shared(
        New<TBassRecordSharedStream>(Instance(), flags | SpeakerFlags(m_speakers), iDevice).get());
    // A negative size counts as 0; cast without the max, -1 would turn into 4294967295.
    const auto prebuffer = static_cast<uint32_t>(std::max(0, m_physical->GetMixerBufferSize()));
    // The 0 after the prebuffer is the timeout, which this method has no parameter for.
    return TRef<IAudioSource>(New<TBassNativeDirectSharedStreamSource>(Instance(), flags, m_speakers, m_physical,
                                                                       prebuffer, 0, iDelay, shared, iItem)
                                  .get());
}

// iItem may be null: the source then makes a silence item to stand for the whole timeline.
TRef<IAudioSource> TBassNativeDirectPlaybackDevice::BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                                                     const TByteSet& iRegions, bool iFailsafe) {
    // Choosing TDirectOutput selects the constructor whose sub-mixer plays on the card. iRegions
    // is passed on, but the output stays stereo.
    TBassMultiAudioSource::TDirectOutput output;
    output.PhysicalDevice = m_physical;
    output.Speakers = static_cast<uint8_t>(m_speakers);
    output.StreamFlags = PrescanFlag() | DeviceFlags();
    output.Failsafe = iFailsafe;
    return TRef<IAudioSource>(New<TBassMultiAudioSource>(Instance(), iItem, iItems, iRegions, output).get());
}

// Calls Create each time and keeps no mixer in the device, so a caller that needs the same mixer
// again must hold on to the reference.
TRef<IBassMixer> TBassNativeDirectPlaybackDevice::GetMixer() {
    return TRef<IBassMixer>(
        TBassNativeDirectPlaybackDeviceMixer::Create(Instance(), TRef<IBassNativeDirectPlaybackDevice>(this)).get());
}

} // namespace kestrova
