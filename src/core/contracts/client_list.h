#pragma once
// IClientList: the instance's list of services that other objects find by interface (the audio
// module's manager, the playback engine). Entries are read by index in the order they were added.

#include "core/interface.h"

#include <cstdint>

namespace kestrova {

class IClientList : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}");
    virtual int32_t GetCount() = 0;
    virtual TRef<IInterface> GetItem(int32_t iIndex) = 0; // EListError outside 0..GetCount()-1
};

} // namespace kestrova
