/*
 * Answers whether an object implements an interface known only by its GUID. Libraries fill one
 * process-wide table with cast functions through Add; Cast finds the function for a GUID and runs
 * it on the object, and QueryInterface and SupportsGUID build on that.
 */
#include "core/interface.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kestrova {

namespace {
struct Registry {
    std::shared_mutex lock;
    std::unordered_map<TGUID, TInterfaceRegistry::TCaster, TGUIDHash> casters;
};
Registry& TheRegistry() {
    // Built on first use, so registrations made during static initialisation already find it.
    static Registry registry;
    return registry;
}
} // namespace

int32_t IInterface::QueryInterface(const TGUID& iid, IInterface** oObject) {
    IInterface* found = iid == IInterface::IID ? this : TInterfaceRegistry::Cast(this, iid);
    if (oObject) *oObject = found;
    if (!found) return E_NOINTERFACE_RESULT;
    found->AddRef();
    return S_OK_RESULT;
}

void TInterfaceRegistry::Add(const TGUID& iid, TCaster caster) {
    auto& r = TheRegistry();
    std::unique_lock guard(r.lock);
    // Adding a GUID again replaces its caster.
    r.casters[iid] = caster;
}

IInterface* TInterfaceRegistry::Cast(IInterface* object, const TGUID& iid) {
    if (!object) return nullptr;
    auto& r = TheRegistry();
    TCaster caster = nullptr;
    {
        std::shared_lock guard(r.lock);
        auto it = r.casters.find(iid);
        // Only the pointer is copied under the lock; the caster runs after it is released.
        if (it != r.casters.end()) caster = it->second;
    }
    return caster ? caster(object) : nullptr;
}

bool TInterfaceRegistry::IsRegistered(const TGUID& iid) {
    auto& r = TheRegistry();
    std::shared_lock guard(r.lock);
    return r.casters.count(iid) != 0;
}

bool SupportsGUID(IInterface* object, const TGUID& iid) {
    return iid == IInterface::IID ? object != nullptr : TInterfaceRegistry::Cast(object, iid) != nullptr;
}

} // namespace kestrova
