#pragma once
// TBaseAudioDevice: what every playback and record device shares: an ID, a display name and the
// locker that keeps the device's resources open while someone holds it.

#include "core/contracts/audio_device.h"
#include "core/update_object.h"

namespace kestrova {

class TBaseAudioDevice : public TUpdateObject, public virtual IAudioDevice {
    KESTROVA_CLASS(TBaseAudioDevice)
public:
    explicit TBaseAudioDevice(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {}

    // Asks DoGetLocker under the device's lock, which is let go also when that raises.
    TRef<IInterface> GetLocker() final;

protected:
    // By default a plain counted object: a device that opens nothing has nothing to keep open.
    virtual TRef<IInterface> DoGetLocker();
};

} // namespace kestrova
