#pragma once
// TSyncDispatcher: the few threads that run sync procedures. Render paths post events without
// waiting (a lock-free queue and a semaphore); a dispatch thread looks the sync up and calls its
// procedure without holding a lock, so one slow procedure holds up only its own channel's
// later events: a channel's events are delivered one at a time in the order posted, other
// channels' meanwhile on the other threads. A sync removed before its event is delivered never
// fires, and removing a sync waits for a running call of that sync (unless the remover is that
// call), so after ChannelRemoveSync its procedure is over.

#include "sound/graph/sync_queue.h"
#include "sound/sound.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <semaphore.h>

namespace kestrova::sound::internal {

class TSyncList;

class TSyncDispatcher {
public:
    static TSyncDispatcher& Instance();
    ~TSyncDispatcher();
    TSyncDispatcher(const TSyncDispatcher&) = delete;
    TSyncDispatcher& operator=(const TSyncDispatcher&) = delete;

    // Render path: queues an event for the dispatch threads. Without room an end event is kept
    // for later, any other is lost and counted.
    void Post(const TSyncEvent& event);
    // Render path: an event that found no room elsewhere (an output's deferred list), handled
    // like one the queue had no room for.
    void Lost(const TSyncEvent& event);

    // Control side: a new sync number known to the dispatcher (ONETIME syncs are taken off their
    // list after their one delivery).
    HSYNC Register(const std::shared_ptr<TSyncList>& list, uint32_t type, SYNCPROC proc, void* user);
    // Forgets the sync; waits for a call of it that runs on another thread. False when unknown.
    bool Unregister(HSYNC sync);

    // Waits until every event posted so far has been delivered (or skipped).
    void WaitIdle();
    // Events lost for good since the start.
    uint64_t Dropped() const { return m_lost.load(std::memory_order_relaxed); }
    void SetWarningHandler(std::function<void(const std::string&)> handler);
    // Tests: the queue takes at most limit events; held, the dispatch threads take none.
    void SetQueueLimitForTest(size_t limit) { m_queue.SetLimitForTest(limit); }
    void HoldForTest(bool hold);

private:
    struct TRecord {
        std::weak_ptr<TSyncList> list;
        uint32_t type;
        SYNCPROC proc;
        void* user;
    };
    using TClock = std::chrono::steady_clock;

    TSyncDispatcher();
    void Run();
    // m_lock held: the next event this thread may deliver, its channel then marked busy.
    bool TakeNext(TSyncEvent& event);
    // Delivers event and then the events of its channel that came meanwhile.
    void DeliverChannel(TSyncEvent event);
    void Deliver(const TSyncEvent& event);
    void RepostKept();
    void WarnOfLosses();

    static constexpr int kThreads = 4;

    TSyncQueue m_queue;
    TKeptSyncs m_kept;
    sem_t m_wake;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_posted{0};
    std::atomic<uint64_t> m_lost{0};

    std::mutex m_lock; // the records and everything below; never held while a procedure runs
    std::condition_variable m_changed;
    std::unordered_map<HSYNC, TRecord> m_records;
    HSYNC m_lastSync = 0;
    std::unordered_map<HSYNC, std::thread::id> m_running;               // sync -> the thread calling it
    std::unordered_map<HSTREAM, std::deque<TSyncEvent>> m_busyChannels; // and what waits for each
    uint64_t m_finished = 0;
    uint64_t m_inFlight = 0; // taken off the queue, not yet finished
    bool m_held = false;

    std::mutex m_warningLock;
    std::function<void(const std::string&)> m_warningHandler;
    uint64_t m_lostReported = 0;
    std::optional<TClock::time_point> m_lossWindow; // since the first loss not told yet

    std::vector<std::thread> m_threads;
};

} // namespace kestrova::sound::internal
