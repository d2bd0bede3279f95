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
};

class TSyncQueue {
public:
    explicit TSyncQueue(size_t capacityPowerOfTwo);

    bool Push(const TSyncEvent& event);
    bool Pop(TSyncEvent& event);
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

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
};

} // namespace kestrova::sound::internal
