#pragma once
// IClientList: the instance's list of services that other objects find by interface (the audio
// module's manager, the playback engine). Modules add their services when they start and remove
// them when they finish. Weak entries are not counted by the list, so their owner removes them
// before it ends; strong entries are held by the list. Any operation may be called from any
// thread.

#include "core/interface.h"

#include <cstdint>
#include <vector>

namespace kestrova {

// A plain list of counted interface references.
using TInterfaceList = std::vector<TRef<IInterface>>;

class IClientList : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}");
    virtual int32_t GetCount() = 0;                            // weak entries plus strong entries
    virtual void Add(const TRef<IInterface>& iIntf) = 0;       // appends a weak entry
    virtual void AddStrong(const TRef<IInterface>& iIntf) = 0; // appends a strong entry
    // Inserts a weak entry at iIndex of the weak entries.
    virtual void Insert(int32_t iIndex, const TRef<IInterface>& iIntf) = 0;
    virtual void Remove(const TRef<IInterface>& iIntf) = 0; // from both kinds of entries
    // Weak entries first, then the strong ones; a counted reference. EListError outside
    // 0..GetCount()-1.
    virtual TRef<IInterface> GetItem(int32_t iIndex) = 0;
    // A new client list with the same weak and strong entries.
    virtual TRef<IClientList> Clone() = 0;
    // References to all entries, weak ones first.
    virtual TInterfaceList CloneStrong() = 0;
};

} // namespace kestrova
