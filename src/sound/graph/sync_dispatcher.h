#pragma once
// TSyncDispatcher: the one thread that runs sync procedures. Render paths post events without
// waiting (a lock-free queue and a semaphore); the thread looks the sync up and calls its
// procedure. A sync removed before its event is delivered never fires, and removing a sync
// waits for a delivery of it that is running, so after ChannelRemoveSync its procedure is over.

#include "sound/graph/sync_queue.h"
#include "sound/sound.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <semaphore.h>

namespace kestrova::sound::internal {

class TSyncList;

class TSyncDispatcher {
public:
    static TSyncDispatcher& Instance();
    ~TSyncDispatcher();
    TSyncDispatcher(const TSyncDispatcher&) = delete;
    TSyncDispatcher& operator=(const TSyncDispatcher&) = delete;

    // Render path: queues an event for the dispatch thread.
    void Post(const TSyncEvent& event);

    // Control side: a new sync number known to the dispatcher (ONETIME syncs are taken off their
    // list after their one delivery).
    HSYNC Register(const std::shared_ptr<TSyncList>& list, uint32_t type, SYNCPROC proc, void* user);
    // Forgets the sync; waits for a delivery of it that runs on another thread. False when unknown.
    bool Unregister(HSYNC sync);

    // Waits until every event posted so far has been delivered (or skipped).
    void WaitIdle();
    uint64_t Dropped() const { return m_queue.Dropped(); }

private:
    struct TRecord {
        std::weak_ptr<TSyncList> list;
        uint32_t type;
        SYNCPROC proc;
        void* user;
    };

    TSyncDispatcher();
    void Run();
    void Deliver(const TSyncEvent& event);

    TSyncQueue m_queue;
    sem_t m_wake;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_posted{0};

    std::recursive_mutex m_deliveryLock; // the records; held while a procedure runs
    std::unordered_map<HSYNC, TRecord> m_records;
    HSYNC m_lastSync = 0;

    std::mutex m_idleLock;
    std::condition_variable m_idle;
    uint64_t m_finished = 0; // under m_idleLock

    std::thread m_thread;
};

} // namespace kestrova::sound::internal
