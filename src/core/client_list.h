#pragma once
// TClientList: the instance's registry of service interfaces (core/contracts/client_list.h).
// Guarded by a lock of its own, as the engine is looked up from any thread; GetItem hands out a
// counted reference taken under that lock. Weak entries are not counted: a debug build checks
// at the list's end that their owners removed them all (a clone's weak entries excepted).

#include "core/contracts/client_list.h"
#include "core/ref_counted.h"

#include <mutex>
#include <vector>

namespace kestrova {

class TClientList final : public TRefCounted, public IClientList {
public:
    TClientList() = default;
    ~TClientList() override;

    int32_t GetCount() override;
    void Add(const TRef<IInterface>& iIntf) override;
    void AddStrong(const TRef<IInterface>& iIntf) override;
    void Insert(int32_t iIndex, const TRef<IInterface>& iIntf) override;
    void Remove(const TRef<IInterface>& iIntf) override;
    TRef<IInterface> GetItem(int32_t iIndex) override;
    TRef<IClientList> Clone() override;
    TInterfaceList CloneStrong() override;

private:
    std::mutex m_lock;
    std::vector<IInterface*> m_weak;
    TInterfaceList m_strong;
    bool m_isClone = false;
};

} // namespace kestrova
