#pragma once
// TSyncQueue: a bounded lock-free queue of sync events (Vyukov's array queue). Any number of
// render paths push; the sync-dispatch thread pops. Push never waits and never allocates; when
// the queue is full the event is dropped and counted.

#include "sound/graph_constants.h"
#include "sound/sound_constants.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrova::sound::internal {

struct TSyncEvent {
    HSYNC sync = 0;
    HSTREAM channel = 0;
    uint32_t data = 0;
    uint32_t type = 0; // the sync's type and flags when the event was raised
};

class TSyncQueue {
public:
    explicit TSyncQueue(size_t capacityPowerOfTwo);

    bool Push(const TSyncEvent& event);
    bool Pop(TSyncEvent& event);
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    // Tests: the queue takes at most limit events (up to its capacity) from now on.
    void SetLimitForTest(size_t limit) { m_limit.store(limit, std::memory_order_relaxed); }

private:
    struct TCell {
        std::atomic<size_t> sequence;
        TSyncEvent event;
    };

    const size_t m_mask;
    std::unique_ptr<TCell[]> m_cells;
    alignas(64) std::atomic<size_t> m_enqueue{0};
    alignas(64) std::atomic<size_t> m_dequeue{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<size_t> m_limit;
};

// TKeptSyncs: end events the queue had no room for, kept in a few fixed slots until the
// dispatcher has room again: a lost end sync is a player that never ends. Any number of render
// paths keep; one thread at a time takes.
class TKeptSyncs {
public:
    // Render path, wait-free: false when every slot is taken.
    bool Keep(const TSyncEvent& event);
    // Hands each kept event to post (bool(const TSyncEvent&)); an event it refuses stays kept.
    template <class F> void Take(F&& post);

private:
    enum : uint32_t { ksFree, ksWriting, ksFull };
    struct TSlot {
        std::atomic<uint32_t> state{ksFree};
        TSyncEvent event;
    };
    static constexpr size_t kSlots = 64;
    TSlot m_slots[kSlots];
};

template <class F> void TKeptSyncs::Take(F&& post) {
    for (TSlot& slot : m_slots) {
        if (slot.state.load(std::memory_order_acquire) != ksFull) continue;
        if (!post(slot.event)) return;
        slot.state.store(ksFree, std::memory_order_release);
    }
}

} // namespace kestrova::sound::internal
