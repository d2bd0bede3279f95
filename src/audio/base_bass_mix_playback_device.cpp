/*
 * Builds the sources that play into this device's mixer. Each Build method collects the mixer and
 * the speaker flags inside one update bracket and creates the source after that bracket has
 * closed. Files and virtual files come in two forms, chosen by the pitching option, while network
 * streams and record devices go through a shared stream. Subclasses decide which mixer and
 * speakers are used.
 */
#include "audio/base_bass_mix_playback_device.h"

#include "audio/bass_fx_mix_cueable_source.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/bass_mix_cueable_source.h"
#include "audio/bass_mix_shared_stream_source.h"
#include "audio/bass_multi_audio_source.h"
#include "audio/bass_record_device.h"
#include "audio/bass_record_shared_stream.h"
#include "core/contracts/playlist_item.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassMixPlaybackDevice)

TBaseBassMixPlaybackDevice::TBaseBassMixPlaybackDevice(const TInstanceRef& iInstance)
    : TBasePlaybackDevice(iInstance), m_bassManager(GetBassManager(iInstance)) {}

TRef<IBassMixer> TBaseBassMixPlaybackDevice::GetMixer() {
    // DoGetMixer is called with the device's lock held throughout: here, in the Build methods, and
    // by way of GetLocker, which takes the write lock before it asks DoGetLocker.
    TUpdateBracket bracket(this);
    return DoGetMixer();
}

int32_t TBaseBassMixPlaybackDevice::GetMixerSpeakers() {
    TUpdateBracket bracket(this);
    return GetSpeakerFlags();
}

// The mixer itself serves as the locker, so whoever holds the result holds a reference to the
// mixer and keeps it alive.
TRef<IInterface> TBaseBassMixPlaybackDevice::DoGetLocker() { return TRef<IInterface>(DoGetMixer().get()); }

TRef<IBassSharedStream> TBaseBassMixPlaybackDevice::GetNetworkStream(const std::string& iURL) {
    return TRef<IBassSharedStream>(GetSharedHTTPStream(Instance(), iURL).get());
}

// Asked anew for each source, so a changed option affects the sources built afterwards and not
// those that exist.
bool TBaseBassMixPlaybackDevice::Pitching() { return m_bassManager->GetOptions().Contains(boPitching); }

uint32_t TBaseBassMixPlaybackDevice::GetSourceFlags(TItemRef iItem) {
    uint32_t flags = sound::SAMPLE_FLOAT;
    // Prescanning is wanted if either the global option or the item's VBR option asks for it. It
    // makes length and seeking exact for VBR files, at the cost of a slower opening.
    if (m_bassManager->GetOptions().Contains(boStreamPrescan)) flags |= sound::STREAM_PRESCAN;
    // A null item is allowed, and then only the global option decides.
    if (iItem && iItem->GetOptions().Contains(pioVBR)) flags |= sound::STREAM_PRESCAN;
    return flags;
}

TBaseBassMixPlaybackDevice::TBuildParts TBaseBassMixPlaybackDevice::TakeBuildParts(TItemRef iItem) {
    // One bracket covers all three values, so they belong to the same state of the device.
    TUpdateBracket bracket(this);
    TBuildParts parts;
    parts.mixer = DoGetMixer();
    parts.speakers = static_cast<uint8_t>(GetSpeakerFlags());
    parts.flags = GetSourceFlags(iItem);
    return parts;
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildFileSource(TItemRef iItem, const std::string& iFilename) {
    // The parts hold their own reference to the mixer, so it stays alive while the source is
    // created without the lock.
    const TBuildParts parts = TakeBuildParts(iItem);
    if (Pitching())
        return TRef<IAudioSource>(
            TBassFxMixCueableSource::CreateForFile(Instance(), parts.flags, parts.speakers, parts.mixer, iFilename, iItem)
                .get());
    return TRef<IAudioSource>(
        TBassMixCueableSource::CreateForFile(Instance(), parts.flags, parts.speakers, parts.mixer, iFilename, iItem)
            .get());
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) {
    // Never the tempo form: a network file is read once, front to back.
    const TBuildParts parts = TakeBuildParts(iItem);
    return TRef<IAudioSource>(
        TBassMixCueableSource::CreateForURL(Instance(), parts.flags, parts.speakers, parts.mixer, iURL, iItem).get());
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildVirtualFileSource(TItemRef iItem, const TRef<IStream>& iFile) {
    const TBuildParts parts = TakeBuildParts(iItem);
    if (Pitching())
        return TRef<IAudioSource>(
            TBassFxMixCueableSource::CreateForStream(Instance(), parts.flags, parts.speakers, parts.mixer, iFile, iItem)
                .get());
    return TRef<IAudioSource>(
        TBassMixCueableSource::CreateForStream(Instance(), parts.flags, parts.speakers, parts.mixer, iFile, iItem)
            .get());
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL,
                                                                        TTimeValue iDelay, int32_t iTimeout) {
    TRef<IBassMixer> mixer;
    uint8_t speakers = 0;
    TRef<IBassSharedStream> shared;
    {
        // TakeBuildParts is not used because the shared stream stands in for a file and no source
        // flags are needed. The inner block ends the bracket before the source is created.
        TUpdateBracket bracket(this);
        mixer = DoGetMixer();
        speakers = static_cast<uint8_t>(GetSpeakerFlags());
        shared = GetNetworkStream(iURL);
    }
    // Create takes the timeout before the delay, the reverse of this method's own parameters, so
    // take care when changing the argument order.
    return TRef<IAudioSource>(
        TBassMixSharedStreamSource::Create(Instance(), speakers, mixer, iTimeout, iDelay, shared, iItem).get());
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildRecordDeviceSource(TItemRef iItem,
                                                                       const TRef<IRecordDevice>& iDevice,
                                                                       TTimeValue iDelay) {
    TRef<IBassMixer> mixer;
    uint8_t speakers = 0;
    TRef<IBassSharedStream> shared;
    {
        TUpdateBracket bracket(this);
        // Checked before the mixer is asked for, so an unsuitable record device is refused without
        // calling DoGetMixer.
        if (!Supports<IBassRecordDevice>(TRef<IInterface>(iDevice.get())))
            throw Exception(_("The record device is not compatible with this output device"));
        mixer = DoGetMixer();
        speakers = static_cast<uint8_t>(GetSpeakerFlags());
        // As a decoding stream the recording is not played by itself; its data is pulled by what
        // reads from it. Each call makes a new shared stream for the device.
        shared = TRef<IBassSharedStream>(New<TBassRecordSharedStream>(Instance(), sound::STREAM_DECODE, iDevice).get());
    }
    // The 0 is the timeout, for which this method has no parameter.
    return TRef<IAudioSource>(
        TBassMixSharedStreamSource::Create(Instance(), speakers, mixer, 0, iDelay, shared, iItem).get());
}

TRef<IAudioSource> TBaseBassMixPlaybackDevice::BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                                                const TByteSet& iRegions, bool iFailsafe) {
    // The flags follow the options of iItem itself; the VBR options of the entries in iItems play
    // no part in them.
    const TBuildParts parts = TakeBuildParts(iItem);
    TBassMultiAudioSource::TMixOutput output;
    output.Mixer = parts.mixer;
    output.Speakers = parts.speakers;
    output.StreamFlags = parts.flags;
    output.MultiRegion = false;
    output.Failsafe = iFailsafe;
    return TRef<IAudioSource>(New<TBassMultiAudioSource>(Instance(), iItem, iItems, iRegions, output).get());
}

} // namespace kestrova
