#pragma once
// IDeviceLocker: a hold on a device (a sound card, a record device) for as long as it lives.

#include "core/interface.h"

namespace kestrova {

class IDeviceLocker : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{F37BC7F5-797B-48C7-AC42-C75FB4323186}");
};

} // namespace kestrova
