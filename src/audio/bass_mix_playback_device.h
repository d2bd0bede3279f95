#pragma once
// IBassMixPlaybackDevice: a playback device whose sources are decoding channels in a mixer of
// the sound layer. Mixer sources move to another such device with ChangeDevice.

#include "audio/base_bass_mixer.h"

namespace kestrova {

class IBassMixPlaybackDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{66A201E1-2A8D-445C-94B9-E4B40FD4C759}");
    virtual TRef<IBassMixer> GetMixer() = 0;
    // The speaker pair index the device's sources play on (0: the mixer's own routing).
    virtual int32_t GetMixerSpeakers() = 0;
};

} // namespace kestrova
