#pragma once
// TSyncList: the syncs set on one channel (or on one mixer input), and their detection in the
// render path. The control side adds and removes syncs under a lock; the render path reads the
// slots without one (each slot is a small sequence lock over atomics) and never allocates:
// slots come in chunks that live as long as the list.
//
// TSyncTiming says when a detected event is due. Without it (decoding channels, mixer inputs)
// events go to the dispatcher at once; with it, non-MIXTIME events wait in the output's deferred
// queue until the frame has been heard.

#include "sound/graph/sync_queue.h"
#include "sound/sound.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kestrova::sound::internal {

// Events of one output waiting for their frame to be heard. Used by the output's render
// thread only.
class TDeferredSyncs {
public:
    // Keeps the queue in the order of the frames; false when full (the caller hands the event to
    // the dispatcher as lost).
    bool Defer(const TSyncEvent& event, int64_t dueFrame);
    // Posts every event due at or before frame, in frame order.
    void Release(int64_t heardFrame);

private:
    static constexpr size_t kCapacity = 1024;
    struct TEntry {
        TSyncEvent event;
        int64_t due;
    };
    TEntry m_entries[kCapacity];
    size_t m_count = 0;
};

struct TSyncTiming {
    TDeferredSyncs* deferred = nullptr;
    int64_t outputFrame = 0; // output frame of the first frame of the current read
    int64_t latency = 0;     // output frames between render and ear
};

class TSyncList : public std::enable_shared_from_this<TSyncList> {
public:
    TSyncList() = default;
    ~TSyncList();
    TSyncList(const TSyncList&) = delete;
    TSyncList& operator=(const TSyncList&) = delete;

    // Control side. frame is SYNC_POS's frame (ignored by the other types).
    HSYNC Add(HSTREAM channel, uint32_t type, int64_t frame, SYNCPROC proc, void* user);
    // False when the sync is not on this list. Waits for a running delivery of it.
    bool Remove(HSYNC sync);
    // Forgets every sync (the channel is freed).
    void Clear();
    // True the first time: the channel's events are to be hooked to this list.
    bool MarkEventsHooked() { return !m_eventsHooked.exchange(true); }
    // The dispatcher frees a ONETIME sync's slot after its delivery.
    void Release(HSYNC sync);
    // Any thread but the render path: an event (STALL, META, DOWNLOAD) of a played channel,
    // raised by its render path at its next read so that it is told when heard. Events beyond
    // a few dozen unread ones are dropped.
    void Queue(uint32_t type, uint32_t data);
    // Render path: raises the queued events at the start of the read timing describes.
    void RaiseQueued(const TSyncTiming* timing);

    // Render path. Any of these is cheap while the list is empty.
    bool Empty() const { return m_live.load(std::memory_order_acquire) == 0; }
    // SYNC_POS syncs within [from, from + count): frame - from is their offset in the read.
    void CheckRange(int64_t from, int64_t count, const TSyncTiming* timing);
    // Syncs of one type (END, SLIDE, STALL, META, DOWNLOAD) at offset frames into the read.
    void Raise(uint32_t type, uint32_t data, int64_t offset, const TSyncTiming* timing);
    // The first SYNC_INLINE_JUMP frame f with from <= f < from + count, or -1.
    int64_t NextInlineJump(int64_t from, int64_t count) const;
    // Calls, on this thread, the inline jump procedures set at frame.
    void RunInlineJumps(int64_t frame);

private:
    struct TSlot {
        std::atomic<uint32_t> sequence{0}; // odd while the control side writes the slot
        std::atomic<HSYNC> sync{0};        // 0: free
        std::atomic<uint32_t> type{0};
        std::atomic<int64_t> frame{0};
        std::atomic<SYNCPROC> proc{nullptr};
        std::atomic<void*> user{nullptr};
        std::atomic<bool> spent{false}; // a ONETIME sync that fired
    };
    struct TView {
        HSYNC sync;
        uint32_t type;
        int64_t frame;
        SYNCPROC proc;
        void* user;
    };
    static constexpr size_t kChunkSlots = 16;
    struct TChunk {
        TSlot slots[kChunkSlots];
        std::atomic<TChunk*> next{nullptr};
    };

    // Render path: a consistent copy of a live slot; false for a free or changing one.
    static bool Read(const TSlot& slot, TView& view);
    void Emit(TSlot& slot, const TView& view, uint32_t data, int64_t offset, const TSyncTiming* timing);
    template <class F> void ForEachSlot(F&& f) const;
    // Control side, m_lock held.
    void Write(TSlot& slot, HSYNC sync, uint32_t type, int64_t frame, SYNCPROC proc, void* user);
    TSlot* FindSlot(HSYNC sync);

    static constexpr uint64_t kQueued = 32;
    std::mutex m_queueLock; // between the threads that queue; the render path takes no lock
    std::atomic<uint64_t> m_queued[kQueued]{};
    std::atomic<uint64_t> m_queueWritten{0};
    std::atomic<uint64_t> m_queueRead{0};

    std::atomic<HSTREAM> m_channel{0};
    TChunk m_first;
    std::atomic<uint32_t> m_live{0};
    std::atomic<bool> m_eventsHooked{false};
    std::mutex m_lock; // control side: slot writes and chunk links
};

} // namespace kestrova::sound::internal
