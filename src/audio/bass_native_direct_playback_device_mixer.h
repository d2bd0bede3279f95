#pragma once
// TBassNativeDirectPlaybackDeviceMixer: a mixer stream of its own on a direct device's pair, for
// a component that plays its own audio there. It plays from construction on, holds the card and
// is freed with the object.

#include "audio/base_bass_mixer.h"
#include "audio/bass_native_physical_playback_device.h"

namespace kestrova {

class IBassNativeDirectPlaybackDevice;

class TBassNativeDirectPlaybackDeviceMixer final : public TBaseBassMixer {
    KESTROVA_CLASS(TBassNativeDirectPlaybackDeviceMixer)
public:
    // EBassAudio "BASS_Mixer_StreamCreate: ..." or "BASS_ChannelPlay: ..." when the layer refuses;
    // nothing is left held then.
    static TRef<TBassNativeDirectPlaybackDeviceMixer> Create(const TInstanceRef& iInstance,
                                                             const TRef<IBassNativeDirectPlaybackDevice>& iDevice);

    TBassNativeDirectPlaybackDeviceMixer(const TInstanceRef& iInstance, TRef<IDeviceLocker> iLocker,
                                         const TRef<IBassNativeDirectPlaybackDevice>& iDevice, sound::HSTREAM iStream);
    ~TBassNativeDirectPlaybackDeviceMixer() override;

private:
    TRef<IDeviceLocker> m_locker;
    TRef<IBassNativeDirectPlaybackDevice> m_device;
    const sound::HSTREAM m_stream;
};

} // namespace kestrova
