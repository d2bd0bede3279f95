#pragma once
// SupportsCached: Supports without a dynamic_cast per call, for the paths that ask thousands of
// objects of a few classes for the same interface (a list indexing and observing its entries,
// a playlist reading its items and their metadata).
//
// Where an interface lies relative to the IInterface part of an object depends only on the
// object's layout, and the vtable pointer at the start of that part names the layout exactly:
// each class has its own, and an object under construction or destruction carries another one of
// the class running its constructor. So the answer of the first dynamic_cast is kept per vtable
// (per thread, in a small table, without a lock) as the distance from that part to the interface.
// Not for classes of a library that is unloaded while the program runs (their vtable addresses
// could be taken by others); none of this program's classes come from one.

#include "core/interface.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace kestrova {

namespace cached_supports_detail {

struct TCachedCast {
    const void* vtable = nullptr;
    std::ptrdiff_t distance = 0;
    bool supported = false;
};

constexpr std::size_t kCachedCastSlots = 64; // a power of two

inline std::size_t CachedCastSlot(const void* vtable) {
    // Vtables are at least pointer-aligned: the low bits say nothing.
    return (reinterpret_cast<std::uintptr_t>(vtable) >> 4) & (kCachedCastSlots - 1);
}

} // namespace cached_supports_detail

// The interface U of the object p is part of (uncounted), or null: what dynamic_cast<U*> gives.
template <class U> U* SupportsCachedRaw(IInterface* p) {
    using namespace cached_supports_detail;
    if (!p)
        return nullptr;
    thread_local TCachedCast table[kCachedCastSlots];
    const void* vtable = *reinterpret_cast<const void* const*>(p);
    TCachedCast& entry = table[CachedCastSlot(vtable)];
    if (entry.vtable != vtable) {
        U* cast = dynamic_cast<U*>(p);
        entry.supported = cast != nullptr;
        entry.distance =
            cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(p) : std::ptrdiff_t{0};
        entry.vtable = vtable;
    }
    if (!entry.supported)
        return nullptr;
    return std::launder(reinterpret_cast<U*>(reinterpret_cast<char*>(p) + entry.distance));
}

template <class U, class T> TRef<U> SupportsCached(const TRef<T>& p) {
    return TRef<U>(SupportsCachedRaw<U>(static_cast<IInterface*>(p.get())));
}
template <class U, class T> TRef<U> SupportsCached(T* p) {
    return TRef<U>(SupportsCachedRaw<U>(static_cast<IInterface*>(p)));
}

} // namespace kestrova
