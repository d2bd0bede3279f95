#pragma once
// IBassManager: the audio module's manager, found in the instance's client list. Its operations
// come with the audio module; until then other parts only look it up.

#include "core/contracts/instance_data.h"
#include "core/interface.h"

namespace kestrova {

class IBassManager : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{2805BD70-D4BC-4089-8FD3-8B3365C55DC7}");
};

// The first client of the instance that supports IBassManager; Exception
// "BassManager module not found" when none does.
TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& instance);

} // namespace kestrova
