/*
 * Keeps the syncs of one channel in slots the render path scans without a lock, and turns those it
 * hits into events. Control calls change slots under m_lock and keep the dispatcher's records in
 * step. CheckRange and Raise copy each slot through Read and hand matches to Emit, which posts the
 * event at once or defers it until its frame is heard. Queue and RaiseQueued bring events of other
 * threads into the render path through a small ring, while inline jumps bypass the dispatcher and
 * run on the calling thread.
 */
#include "sound/graph/sync_list.h"

#include "sound/graph/sync_dispatcher.h"

namespace kestrova::sound::internal {

bool TDeferredSyncs::Defer(const TSyncEvent& event, int64_t dueFrame) {
    if (m_count == kCapacity) return false;
    // Latencies are steady, so the new event almost always belongs at the end.
    size_t at = m_count;
    // Later entries move up one place to make room. The strict comparison keeps events due at the
    // same frame in order of arrival: with 100, 200, 300 queued, a new 200 goes between the old
    // 200 and 300.
    while (at > 0 && m_entries[at - 1].due > dueFrame) {
        m_entries[at] = m_entries[at - 1];
        --at;
    }
    m_entries[at] = TEntry{event, dueFrame};
    ++m_count;
    return true;
}

void TDeferredSyncs::Release(int64_t heardFrame) {
    size_t released = 0;
    while (released < m_count && m_entries[released].due <= heardFrame)
        TSyncDispatcher::Instance().Post(m_entries[released++].event);
    if (released == 0) return;
    for (size_t i = released; i < m_count; ++i) m_entries[i - released] = m_entries[i];
    m_count -= released;
}

TSyncList::~TSyncList() {
    // m_first is a member of the list; only the chunks linked behind it came from new.
    TChunk* chunk = m_first.next.load(std::memory_order_acquire);
    while (chunk) {
        TChunk* next = chunk->next.load(std::memory_order_acquire);
        delete chunk;
        chunk = next;
    }
}

template <class F> void TSyncList::ForEachSlot(F&& f) const {
    // The acquire load pairs with the release store in Add, so a chunk reached here has its slots
    // initialized.
    for (const TChunk* chunk = &m_first; chunk; chunk = chunk->next.load(std::memory_order_acquire))
        for (const TSlot& slot : chunk->slots) f(const_cast<TSlot&>(slot));
}

bool TSyncList::Read(const TSlot& slot, TView& view) {
    // An odd sequence means a write is under way, and a changed one at the end means a write
    // overlapped the copy. Either way the slot is passed over for this scan rather than tried
    // again, so the render path never waits for the control side.
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    view.sync = slot.sync.load(std::memory_order_relaxed);
    view.type = slot.type.load(std::memory_order_relaxed);
    view.frame = slot.frame.load(std::memory_order_relaxed);
    view.proc = slot.proc.load(std::memory_order_relaxed);
    view.user = slot.user.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return view.sync != 0 && slot.sequence.load(std::memory_order_relaxed) == before;
}

void TSyncList::Write(TSlot& slot, HSYNC sync, uint32_t type, int64_t frame, SYNCPROC proc, void* user) {
    // m_lock must be held, since the sequence is read and stored back in separate steps. It goes
    // from 4 to 5 during the write and to 6 after it, so a reader that began at 4 and then finds 5
    // or 6 discards its copy.
    const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.type.store(type, std::memory_order_relaxed);
    slot.frame.store(frame, std::memory_order_relaxed);
    slot.proc.store(proc, std::memory_order_relaxed);
    slot.user.store(user, std::memory_order_relaxed);
    slot.spent.store(false, std::memory_order_relaxed);
    slot.sync.store(sync, std::memory_order_relaxed);
    slot.sequence.store(sequence + 2, std::memory_order_release);
}

TSyncList::TSlot* TSyncList::FindSlot(HSYNC sync) {
    TSlot* found = nullptr;
    ForEachSlot([&](TSlot& slot) {
        if (!found && slot.sync.load(std::memory_order_relaxed) == sync) found = &slot;
    });
    return found;
}

HSYNC TSyncList::Add(HSTREAM channel, uint32_t type, int64_t frame, SYNCPROC proc, void* user) {
    // Registered before the slot is written, so an event raised as soon as the slot is live finds
    // its record.
    const HSYNC sync = TSyncDispatcher::Instance().Register(shared_from_this(), type, proc, user);
    std::lock_guard guard(m_lock);
    m_channel.store(channel, std::memory_order_relaxed);
    TSlot* free = FindSlot(0);
    if (!free) {
        TChunk* last = &m_first;
        while (TChunk* next = last->next.load(std::memory_order_relaxed)) last = next;
        auto* chunk = new TChunk;
        free = &chunk->slots[0];
        // Linked while all its slots are still free; the render path passes over them until Write
        // fills the first.
        last->next.store(chunk, std::memory_order_release);
    }
    Write(*free, sync, type, frame, proc, user);
    m_live.fetch_add(1, std::memory_order_acq_rel);
    return sync;
}

bool TSyncList::Remove(HSYNC sync) {
    if (sync == 0) return false;
    {
        std::lock_guard guard(m_lock);
        TSlot* slot = FindSlot(sync);
        if (!slot) return false;
        Write(*slot, 0, 0, 0, nullptr, nullptr);
        m_live.fetch_sub(1, std::memory_order_acq_rel);
    }
    // m_lock is released by now: Unregister may wait for a delivery, and that delivery may need
    // m_lock in Release.
    TSyncDispatcher::Instance().Unregister(sync);
    return true;
}

void TSyncList::Release(HSYNC sync) {
    std::lock_guard guard(m_lock);
    // The slot may already be gone through Remove or Clear, and then nothing is counted down.
    if (TSlot* slot = FindSlot(sync)) {
        Write(*slot, 0, 0, 0, nullptr, nullptr);
        m_live.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void TSyncList::Queue(uint32_t type, uint32_t data) {
    std::lock_guard guard(m_queueLock);
    const uint64_t written = m_queueWritten.load(std::memory_order_relaxed);
    // The counters only grow and their difference is the number of unread events; at kQueued the
    // new one is dropped. The acquire load ensures the render path has finished with the cell
    // before it is reused.
    if (written - m_queueRead.load(std::memory_order_acquire) == kQueued) return;
    // Type and data share one 64-bit value, type in the upper half, so they are read together.
    // Position 33 uses cell 1.
    m_queued[written % kQueued].store(static_cast<uint64_t>(type) << 32 | data, std::memory_order_relaxed);
    m_queueWritten.store(written + 1, std::memory_order_release);
}

void TSyncList::RaiseQueued(const TSyncTiming* timing) {
    const uint64_t written = m_queueWritten.load(std::memory_order_acquire);
    uint64_t read = m_queueRead.load(std::memory_order_relaxed);
    for (; read != written; ++read) {
        const uint64_t event = m_queued[read % kQueued].load(std::memory_order_relaxed);
        Raise(static_cast<uint32_t>(event >> 32), static_cast<uint32_t>(event), 0, timing);
    }
    m_queueRead.store(read, std::memory_order_release);
}

void TSyncList::Clear() {
    std::vector<HSYNC> syncs;
    {
        std::lock_guard guard(m_lock);
        ForEachSlot([&](TSlot& slot) {
            const HSYNC sync = slot.sync.load(std::memory_order_relaxed);
            if (sync == 0) return;
            syncs.push_back(sync);
            Write(slot, 0, 0, 0, nullptr, nullptr);
        });
        m_live.store(0, std::memory_order_release);
    }
    // The numbers were collected under m_lock, but the waiting in Unregister happens without it,
    // as in Remove.
    for (HSYNC sync : syncs) TSyncDispatcher::Instance().Unregister(sync);
}

void TSyncList::Emit(TSlot& slot, const TView& view, uint32_t data, int64_t offset, const TSyncTiming* timing) {
    if (view.type & SYNC_ONETIME) {
        bool expected = false;
        // The slot stays live until a dispatch thread frees it, so the flag stops a second hit,
        // such as the same frame played again, from sending another event.
        if (!slot.spent.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
    }
    const TSyncEvent event{view.sync, m_channel.load(std::memory_order_relaxed), data, view.type};
    if (!timing || !timing->deferred || (view.type & SYNC_MIXTIME)) {
        TSyncDispatcher::Instance().Post(event);
        return;
    }
    // Read from output frame 48000, offset 100 and latency 2400 make the event due at frame 50500.
    if (!timing->deferred->Defer(event, timing->outputFrame + offset + timing->latency))
        TSyncDispatcher::Instance().Lost(event);
}

void TSyncList::CheckRange(int64_t from, int64_t count, const TSyncTiming* timing) {
    if (Empty() || count <= 0) return;
    ForEachSlot([&](TSlot& slot) {
        TView view;
        if (!Read(slot, view) || (view.type & SYNC_TYPE_MASK) != SYNC_POS || (view.type & SYNC_INLINE_JUMP)) return;
        // The range is half open: from 1000 with count 480 covers 1000 to 1479, and 1480 belongs
        // to the next read, so adjoining reads hit a frame once.
        if (view.frame >= from && view.frame < from + count) Emit(slot, view, 0, view.frame - from, timing);
    });
}

void TSyncList::Raise(uint32_t type, uint32_t data, int64_t offset, const TSyncTiming* timing) {
    if (Empty()) return;
    ForEachSlot([&](TSlot& slot) {
        TView view;
        if (Read(slot, view) && (view.type & SYNC_TYPE_MASK) == type && !(view.type & SYNC_INLINE_JUMP))
            Emit(slot, view, data, offset, timing);
    });
}

int64_t TSyncList::NextInlineJump(int64_t from, int64_t count) const {
    if (Empty()) return -1;
    int64_t next = -1;
    ForEachSlot([&](TSlot& slot) {
        TView view;
        if (!Read(slot, view) || !(view.type & SYNC_INLINE_JUMP)) return;
        // Slots are in no frame order, so the whole list is scanned for the smallest: 700 and 520
        // in the range give 520.
        if (view.frame >= from && view.frame < from + count && (next < 0 || view.frame < next)) next = view.frame;
    });
    return next;
}

void TSyncList::RunInlineJumps(int64_t frame) {
    ForEachSlot([&](TSlot& slot) {
        TView view;
        // The procedure runs inside the caller's read, so its time adds to that read. No lock is
        // held meanwhile.
        if (Read(slot, view) && (view.type & SYNC_INLINE_JUMP) && view.frame == frame && view.proc)
            view.proc(view.sync, m_channel.load(std::memory_order_relaxed), 0, view.user);
    });
}

} // namespace kestrova::sound::internal
