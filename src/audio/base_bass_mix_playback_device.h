#pragma once
// TBaseBassMixPlaybackDevice: the base of every output that plays its sources through a mixer
// of the sound layer: the sources decode into the mixer and only the mixer plays. Each build
// takes the mixer, the speaker value and the stream flags inside the device's bracket and
// creates the source outside it. Holding the device's locker holds the mixer.

#include "audio/base_playback_device.h"
#include "audio/bass_mix_playback_device.h"
#include "audio/bass_shared_stream.h"
#include "sound/bass_manager.h"

namespace kestrova {

class TBaseBassMixPlaybackDevice : public TBasePlaybackDevice, public virtual IBassMixPlaybackDevice {
    KESTROVA_CLASS(TBaseBassMixPlaybackDevice)
public:
    // Exception "BassManager module not found" without the audio module among the clients.
    explicit TBaseBassMixPlaybackDevice(const TInstanceRef& iInstance);

    TRef<IBassMixer> GetMixer() override;
    int32_t GetMixerSpeakers() override;

    TRef<IAudioSource> BuildFileSource(TItemRef iItem, const std::string& iFilename) override;
    TRef<IAudioSource> BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) override;
    TRef<IAudioSource> BuildVirtualFileSource(TItemRef iItem, const TRef<IStream>& iFile) override;
    TRef<IAudioSource> BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL, TTimeValue iDelay,
                                                int32_t iTimeout) override;
    // Exception "The record device is not compatible with this output device" for a device that
    // is no record device of the sound layer.
    TRef<IAudioSource> BuildRecordDeviceSource(TItemRef iItem, const TRef<IRecordDevice>& iDevice,
                                               TTimeValue iDelay) override;
    TRef<IAudioSource> BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                        const TByteSet& iRegions, bool iFailsafe) override;

    // SAMPLE_FLOAT, and STREAM_PRESCAN with the manager's boStreamPrescan or the item's pioVBR.
    virtual uint32_t GetSourceFlags(TItemRef iItem);

protected:
    // One hold on the mixer the device's sources go into.
    virtual TRef<IBassMixer> DoGetMixer() = 0;
    // The speaker pair the sources route themselves to; 0: the mixer's own routing.
    virtual int32_t GetSpeakerFlags() { return 0; }
    TRef<IInterface> DoGetLocker() override;
    // The shared stream a network stream source plays: the live one of the URL, else a new one.
    virtual TRef<IBassSharedStream> GetNetworkStream(const std::string& iURL);

    const TRef<IBassManager>& BassManager() const { return m_bassManager; }

private:
    struct TBuildParts {
        TRef<IBassMixer> mixer;
        uint8_t speakers = 0;
        uint32_t flags = 0;
    };
    TBuildParts TakeBuildParts(TItemRef iItem);
    bool Pitching();

    TRef<IBassManager> m_bassManager;
};

} // namespace kestrova
