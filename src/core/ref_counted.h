#pragma once
// TRefCounted: the plain reference-counted implementation of IInterface for small objects
// (locks, messages, adapters). Domain objects use TInstanceObject instead.

#include "core/interface.h"

#include <atomic>

namespace kestrova {

class TRefCounted : public virtual IInterface {
public:
    TRefCounted() = default;
    TRefCounted(const TRefCounted&) = delete;
    TRefCounted& operator=(const TRefCounted&) = delete;

    int32_t AddRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release() override {
        int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }
    int32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    ~TRefCounted() override = default;

private:
    std::atomic<int32_t> m_refCount{0};
};

// A new reference-counted object held by its first reference.
template <class T, class... Args> TRef<T> MakeRef(Args&&... args) {
    return TRef<T>(new T(std::forward<Args>(args)...));
}

// Interface support without reference counting: the owner frees the object explicitly.
class TSemiInterfacedObject : public virtual IInterface {
public:
    int32_t AddRef() override { return 0; }
    int32_t Release() override { return 0; }
    ~TSemiInterfacedObject() override = default;
};

} // namespace kestrova
