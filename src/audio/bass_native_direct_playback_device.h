#pragma once
// TBassNativeDirectPlaybackDevice: one speaker pair of a sound card in the direct mode. Every
// source it builds plays a stream of its own on the card (a sink input of its own on the sound
// server), placed on the pair by its speaker flags; the server mixes them. Each source and each
// mixer it hands out holds the card for as long as it lives.

#include "audio/base_playback_device.h"
#include "audio/bass_mix_playback_device.h"
#include "audio/bass_native_physical_playback_device.h"
#include "sound/bass_manager.h"

namespace kestrova {

class IBassNativeDirectPlaybackDevice : public virtual IPlaybackDevice {
public:
    KESTROVA_INTERFACE("{8D549B05-5541-411D-A697-8BF3CDDB35A9}");
    virtual TRef<IBassNativePhysicalPlaybackDevice> GetPhysicalDevice() = 0;
    // The speaker pair index (0: the card's default output).
    virtual int32_t GetSpeakers() = 0;
};

class TBassNativeDirectPlaybackDevice : public TBasePlaybackDevice,
                                        public virtual IBassMixPlaybackDevice,
                                        public virtual IBassNativeDirectPlaybackDevice {
    KESTROVA_CLASS(TBassNativeDirectPlaybackDevice)
public:
    // Exception "BassManager module not found" without the audio module among the clients.
    TBassNativeDirectPlaybackDevice(const TInstanceRef& iInstance, int32_t iSpeakers,
                                    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical);

    // "BASS:<card>:<pair>", the same in every mode of the card.
    std::string GetID() override;
    // "PulseAudio: <card> - <pair>".
    std::string GetDisplayName() override;

    TRef<IAudioSource> BuildFileSource(TItemRef iItem, const std::string& iFilename) override;
    // A network file of unknown length (an endless stream) raises EBassAudio.
    TRef<IAudioSource> BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) override;
    TRef<IAudioSource> BuildVirtualFileSource(TItemRef iItem, const TRef<IStream>& iFile) override;
    TRef<IAudioSource> BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL, TTimeValue iDelay,
                                                int32_t iTimeout) override;
    // Exception "The record device is not compatible with this output device" for a device that
    // is no record device of the sound layer. The source waits until the card's mixer buffer
    // size of live input has come in.
    TRef<IAudioSource> BuildRecordDeviceSource(TItemRef iItem, const TRef<IRecordDevice>& iDevice,
                                               TTimeValue iDelay) override;
    TRef<IAudioSource> BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                        const TByteSet& iRegions, bool iFailsafe) override;

    // A new mixer stream on the pair at every call.
    TRef<IBassMixer> GetMixer() override;
    // The mixer is routed to the pair already.
    int32_t GetMixerSpeakers() override { return 0; }

    TRef<IBassNativePhysicalPlaybackDevice> GetPhysicalDevice() override { return m_physical; }
    int32_t GetSpeakers() override { return m_speakers; }

    // The card's sample flags (SAMPLE_FLOAT, SAMPLE_SOFTWARE) as its options are now.
    uint32_t DeviceFlags();
    // STREAM_PRESCAN when the audio module's options ask for it.
    uint32_t PrescanFlag();

protected:
    // A hold on the card.
    TRef<IInterface> DoGetLocker() override;

private:
    bool Pitching();

    const TRef<IBassNativePhysicalPlaybackDevice> m_physical;
    const TRef<IBassManager> m_bassManager;
    const int32_t m_speakers;
};

} // namespace kestrova
