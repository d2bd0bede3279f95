#pragma once
// IModuleList: the instance's feature modules in the order they were registered, which is also
// the order of start-up. Any operation may be called from any thread.

#include "core/contracts/pending_interfaces.h"
#include "core/interface.h"

#include <cstdint>

namespace kestrova {

class IModuleList : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{4D0EFEE8-6FFC-4152-9760-CD5267094C48}");
    virtual void Add(const TRef<IModule>& iModule) = 0;
    virtual int32_t GetCount() = 0;
    virtual TRef<IModule> GetItem(int32_t iIndex) = 0; // raises EListError out of range
};

} // namespace kestrova
