/*
 * Builds a two-channel mixer stream on a direct device's speaker pair, starts it, and wraps it in
 * an object that owns both the stream and a hold on the card.
 */
#include "audio/bass_native_direct_playback_device_mixer.h"

#include "audio/bass_native_direct_playback_device.h"
#include "sound/bass_errors.h"
#include "sound/bass_manager.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeDirectPlaybackDeviceMixer)

TRef<TBassNativeDirectPlaybackDeviceMixer> TBassNativeDirectPlaybackDeviceMixer::Create(
    const TInstanceRef& iInstance, const TRef<IBassNativeDirectPlaybackDevice>& iDevice) {
    const TRef<IBassNativePhysicalPlaybackDevice> card = iDevice->GetPhysicalDevice();
    // The hold comes first because taking it initialises the card. If a later step throws, this
    // local gives it back.
    TRef<IDeviceLocker> locker = card->CreateLocker(0);
    sound::SetDevice(static_cast<uint32_t>(card->GetDeviceIndex()));
    // The buffer setting names no stream, so it has to be in place before the mixer is created.
    card->UseBufferSize(static_cast<uint32_t>(card->GetMixerBufferSize()));
    const uint32_t flags = PlaybackDeviceOptionsToStreamFlags(card->GetOptions()) | sound::MIXER_NONSTOP |
                           BassOptionsToStreamFlags(GetBassManager(iInstance)->GetOptions()) |
                           SpeakerFlags(iDevice->GetSpeakers());
    const sound::HSTREAM stream = sound::Mixer_StreamCreate(static_cast<uint32_t>(card->GetSampleRate()), 2, flags);
    CheckBass("BASS_Mixer_StreamCreate", stream != 0);
    try {
        CheckBass("BASS_ChannelPlay", sound::ChannelPlay(stream, false));
        return New<TBassNativeDirectPlaybackDeviceMixer>(iInstance, std::move(locker), iDevice, stream);
    } catch (...) {
        // When the start fails, no object exists yet whose destructor would free the stream.
        sound::StreamFree(stream);
        throw;
    }
}

TBassNativeDirectPlaybackDeviceMixer::TBassNativeDirectPlaybackDeviceMixer(
    const TInstanceRef& iInstance, TRef<IDeviceLocker> iLocker, const TRef<IBassNativeDirectPlaybackDevice>& iDevice,
    sound::HSTREAM iStream)
    : TBaseBassMixer(iInstance, iStream), m_locker(std::move(iLocker)), m_device(iDevice), m_stream(iStream) {}

TBassNativeDirectPlaybackDeviceMixer::~TBassNativeDirectPlaybackDeviceMixer() {
    // The stream goes before the hold: dropping the last hold can close the card under it.
    sound::StreamFree(m_stream);
    m_locker = nullptr;
}

} // namespace kestrova
