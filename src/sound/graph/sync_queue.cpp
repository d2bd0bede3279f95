/*
 * Passes events between threads without locks, through a bounded ring for several producers and
 * consumers and a set of spare slots for events kept aside. A cell's sequence number tells whose
 * turn it is: equal to a position, the cell is free for the push there; one higher, it holds the
 * event for the pop there. Positions only grow and are masked to a cell, so the capacity must be a
 * power of two.
 */
#include "sound/graph/sync_queue.h"

namespace kestrova::sound::internal {

TSyncQueue::TSyncQueue(size_t capacityPowerOfTwo)
    : m_mask(capacityPowerOfTwo - 1), m_cells(new TCell[capacityPowerOfTwo]), m_limit(capacityPowerOfTwo) {
    for (size_t i = 0; i < capacityPowerOfTwo; ++i) m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool TSyncQueue::Push(const TSyncEvent& event) {
    size_t at = m_enqueue.load(std::memory_order_relaxed);
    for (;;) {
        TCell& cell = m_cells[at & m_mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(at);
        // Signed: a stale at may lie behind the consumer.
        const auto used = static_cast<intptr_t>(at - m_dequeue.load(std::memory_order_relaxed));
        const bool overLimit = used >= static_cast<intptr_t>(m_limit.load(std::memory_order_relaxed));
        if (diff == 0 && !overLimit) {
            // Winning the exchange reserves the cell; consumers see it as not ready until the
            // sequence store below. A failed exchange reloads at and tries again.
            if (m_enqueue.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                cell.event = event;
                cell.sequence.store(at + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0 || overLimit) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            at = m_enqueue.load(std::memory_order_relaxed);
        }
    }
}

bool TSyncQueue::Pop(TSyncEvent& event) {
    size_t at = m_dequeue.load(std::memory_order_relaxed);
    for (;;) {
        TCell& cell = m_cells[at & m_mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(at + 1);
        if (diff == 0) {
            if (m_dequeue.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                event = cell.event;
                // Frees the cell for the next lap: with 8 cells, position 3 leaves sequence 4
                // after the push and 11 after the pop, and position 11 maps to cell 3 again.
                cell.sequence.store(at + m_mask + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            at = m_dequeue.load(std::memory_order_relaxed);
        }
    }
}

bool TKeptSyncs::Keep(const TSyncEvent& event) {
    for (TSlot& slot : m_slots) {
        uint32_t expected = ksFree;
        // Claiming the slot first keeps other callers of Keep out while the event is copied.
        if (!slot.state.compare_exchange_strong(expected, ksWriting, std::memory_order_acquire)) continue;
        slot.event = event;
        slot.state.store(ksFull, std::memory_order_release);
        return true;
    }
    return false;
}

} // namespace kestrova::sound::internal
