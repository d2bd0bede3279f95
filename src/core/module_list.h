#pragma once
// TModuleList: the instance's modules in the order they were loaded. Thread-safe.

#include "core/contracts/module.h"
#include "core/contracts/module_list.h"
#include "core/ref_counted.h"

#include <mutex>
#include <vector>

namespace kestrova {

class TModuleList final : public TRefCounted, public IModuleList {
public:
    void Add(const TRef<IModule>& iModule) override;
    int32_t GetCount() override;
    TRef<IModule> GetItem(int32_t iIndex) override;

private:
    std::mutex m_lock;
    std::vector<TRef<IModule>> m_items;
};

} // namespace kestrova
