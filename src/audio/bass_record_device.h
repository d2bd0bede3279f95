#pragma once
// IBassRecordDevice: a record device on the sound layer that hands each user a client stream of
// its own, fed with what the device records. The devices themselves live with the other
// record devices; sources only take and return client streams.

#include "core/contracts/audio_device.h"

#include <cstdint>

namespace kestrova {

class IBassRecordDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{A4629EFE-80A2-4B40-9928-79A3DA1FB2CD}");
    // A push stream of the device's format; iExtraFlags are ORed into its creation flags.
    virtual uint32_t CreateClientStream(uint32_t iExtraFlags) = 0;
    virtual void FreeClientStream(uint32_t iStream) = 0;
};

} // namespace kestrova
