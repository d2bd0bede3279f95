#pragma once
// TMadeOnFirstUse: a part of an object that most objects never need, made the first time it is
// asked for. An item of a list of thousands then costs neither the making nor the freeing of it.

#include "core/interface.h"

#include <atomic>
#include <mutex>

namespace kestrova {

template <class T> class TMadeOnFirstUse {
public:
    // The part, made by iMake the first time (once, also when threads ask at the same time; a
    // make that raises leaves it to the next call).
    template <class F> T* Get(F&& iMake) {
        if (T* made = m_made.load(std::memory_order_acquire))
            return made;
        std::call_once(m_once, [&] {
            m_part = iMake();
            m_made.store(m_part.get(), std::memory_order_release);
        });
        return m_part.get();
    }

    // The part if it was made, otherwise null: asking makes nothing.
    T* IfMade() const { return m_made.load(std::memory_order_acquire); }

private:
    std::once_flag m_once;
    std::atomic<T*> m_made{nullptr};
    TRef<T> m_part;
};

} // namespace kestrova
