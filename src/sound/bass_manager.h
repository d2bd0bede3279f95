#pragma once
// IBassManager: the audio module's manager, found in the instance's client list. The rest of its
// operations come with the audio module.

#include "core/contracts/instance_data.h"
#include "core/interface.h"
#include "sound/bass_options.h"

namespace kestrova {

class IBassManager : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{2805BD70-D4BC-4089-8FD3-8B3365C55DC7}");
    // The module's global options, which sources built from now on use.
    virtual TBassOptions GetOptions() = 0;
};

// The first client of the instance that supports IBassManager; Exception
// "BassManager module not found" when none does.
TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& instance);

} // namespace kestrova
