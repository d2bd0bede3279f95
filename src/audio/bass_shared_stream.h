#pragma once
// IBassSharedStream: one stream received once and handed to any number of sources, each of
// which reads it through a client push stream of its own.

#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IBassSharedStream : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{D7E6453E-42B0-4159-AE94-6CA05B18B293}");
    // A push stream that receives what is read from now on. SAMPLE_FLOAT in iExtraFlags is
    // dropped: the pushed data is 16-bit.
    virtual uint32_t GetClientStream(uint32_t iExtraFlags) = 0;
    virtual void FreeClientStream(uint32_t iHandle) = 0;
    virtual bool HasDynamicTitle() = 0;
    virtual std::string GetDynamicTitle() = 0;
};

} // namespace kestrova
