#pragma once
// TBasePlaybackDevice: the base of every output. A concrete device builds the sources; a device
// that cannot play several regions at once says so through its empty capabilities.

#include "audio/base_audio_device.h"

namespace kestrova {

class TBasePlaybackDevice : public TBaseAudioDevice, public virtual IPlaybackDevice {
    KESTROVA_CLASS(TBasePlaybackDevice)
public:
    explicit TBasePlaybackDevice(const TInstanceRef& iInstance) : TBaseAudioDevice(iInstance) {}

    TPlaybackDeviceCapabilities GetCapabilities() override { return {}; }
    // Raises "Not supported.": only devices with pdcMultiRegion play several regions at once.
    TRef<IAudioSource> BuildMultiRegionSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                              bool iFailsafe) override;
};

} // namespace kestrova
