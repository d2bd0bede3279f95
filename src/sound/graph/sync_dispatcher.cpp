/*
 * Carries sync events from the threads that post them to the dispatch threads, which call the sync
 * procedures. An event passes through the queue, is taken under m_lock, which also marks its
 * channel busy, and is then looked up in the records and its procedure called with no lock held.
 * Events of a busy channel wait in that channel's deque for the thread already serving it. End
 * events that find the queue full go through m_kept and are queued again later; other losses are
 * counted and told in one warning per burst.
 */
#include "sound/graph/sync_dispatcher.h"

#include "core/format.h"
#include "core/translate.h"
#include "sound/graph/sync_list.h"
#include "sound/realtime_thread.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace kestrova::sound::internal {

namespace {
// A power of two, because the queue masks positions with capacity - 1.
constexpr size_t kQueueCapacity = 8192;
constexpr auto kWarningInterval = std::chrono::seconds(1);
} // namespace

TSyncDispatcher& TSyncDispatcher::Instance() {
    static TSyncDispatcher dispatcher;
    return dispatcher;
}

TSyncDispatcher::TSyncDispatcher() : m_queue(kQueueCapacity) {
    sem_init(&m_wake, 0, 0);
    for (int i = 0; i < kThreads; ++i) m_threads.emplace_back([this] { Run(); });
}

TSyncDispatcher::~TSyncDispatcher() {
    m_stopping.store(true, std::memory_order_release);
    // The flag is set before the wakes, one for each thread, so a sleeping thread wakes, sees it
    // and leaves Run. The semaphore may go only after the joins.
    for (size_t i = 0; i < m_threads.size(); ++i) sem_post(&m_wake);
    for (std::thread& thread : m_threads) thread.join();
    sem_destroy(&m_wake);
}

void TSyncDispatcher::Post(const TSyncEvent& event) {
    if (!m_queue.Push(event)) {
        Lost(event);
        return;
    }
    m_posted.fetch_add(1, std::memory_order_acq_rel);
    sem_post(&m_wake); // lock-free: an atomic add and, with a sleeper, a futex wake
}

void TSyncDispatcher::Lost(const TSyncEvent& event) {
    if ((event.type & SYNC_TYPE_MASK) != SYNC_END || !m_kept.Keep(event))
        m_lost.fetch_add(1, std::memory_order_relaxed);
    sem_post(&m_wake); // a dispatch thread posts it again or tells of the loss
}

HSYNC TSyncDispatcher::Register(const std::shared_ptr<TSyncList>& list, uint32_t type, SYNCPROC proc, void* user) {
    std::lock_guard guard(m_lock);
    HSYNC sync = ++m_lastSync;
    // 0 is skipped on wrap-around because it marks a free slot in TSyncList.
    if (sync == 0) sync = ++m_lastSync;
    m_records.emplace(sync, TRecord{list, type, proc, user});
    return sync;
}

bool TSyncDispatcher::Unregister(HSYNC sync) {
    std::unique_lock guard(m_lock);
    const bool known = m_records.erase(sync) > 0;
    // With the record gone no new delivery of the sync can begin, so only a call already in
    // m_running is waited for. A procedure that removes its own sync passes at once; it would
    // otherwise wait for itself.
    m_changed.wait(guard, [&] {
        auto running = m_running.find(sync);
        return running == m_running.end() || running->second == std::this_thread::get_id();
    });
    return known;
}

void TSyncDispatcher::WaitIdle() {
    const uint64_t target = m_posted.load(std::memory_order_acquire);
    std::unique_lock guard(m_lock);
    // Nothing in flight and as many finished as were posted: the queue hands events out in
    // order, so every one posted before the call has been taken and has finished.
    m_changed.wait(guard, [&] { return m_finished >= target && m_inFlight == 0; });
}

void TSyncDispatcher::SetWarningHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(m_warningLock);
    m_warningHandler = std::move(handler);
}

void TSyncDispatcher::HoldForTest(bool hold) {
    {
        std::lock_guard guard(m_lock);
        m_held = hold;
    }
    if (!hold)
        for (int i = 0; i < kThreads; ++i) sem_post(&m_wake);
}

void TSyncDispatcher::Run() {
    RequestFeederScheduling();
    while (!m_stopping.load(std::memory_order_acquire)) {
        std::optional<TClock::time_point> tellAt;
        {
            std::lock_guard guard(m_warningLock);
            // A loss not told yet puts a limit on the sleep, so the warning comes even when no
            // further event wakes a thread.
            if (m_lost.load(std::memory_order_relaxed) != m_lostReported) {
                if (!m_lossWindow) m_lossWindow = TClock::now();
                tellAt = *m_lossWindow + kWarningInterval;
            }
        }
        if (tellAt) {
            const auto wait = std::chrono::ceil<std::chrono::nanoseconds>(*tellAt - TClock::now());
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            // The sum can pass one second, which sem_clockwait rejects in tv_nsec: 900000000 +
            // 300000000 becomes one more second and 200000000 ns.
            const auto nanoseconds = deadline.tv_nsec + std::max<int64_t>(0, wait.count());
            deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
            deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
            sem_clockwait(&m_wake, CLOCK_MONOTONIC, &deadline);
        } else {
            // sem_wait also returns when a signal interrupts it; only a real wake ends this loop.
            while (sem_wait(&m_wake) != 0) {
            }
        }
        for (;;) {
            TSyncEvent event;
            bool taken = false;
            {
                std::lock_guard guard(m_lock);
                RepostKept();
                taken = TakeNext(event);
            }
            if (!taken) break;
            DeliverChannel(event);
        }
        WarnOfLosses();
    }
}

void TSyncDispatcher::RepostKept() {
    if (m_held) return;
    // Called with m_lock held, just before TakeNext, so the events put back need no wake of their
    // own: this thread goes on to empty the queue.
    m_kept.Take([this](const TSyncEvent& event) {
        if (!m_queue.Push(event)) return false;
        m_posted.fetch_add(1, std::memory_order_acq_rel);
        return true;
    });
}

bool TSyncDispatcher::TakeNext(TSyncEvent& event) {
    // Taken and marked under one lock, so a channel's events start in the order they came.
    while (!m_held && m_queue.Pop(event)) {
        ++m_inFlight;
        // An entry in the map, even with an empty deque, is the busy mark. With events A and B of
        // one channel and C of another, one thread returns with A; the next pops B, parks it
        // behind A and returns with C. Parked events still count as in flight.
        auto [waiting, free] = m_busyChannels.try_emplace(event.channel);
        if (free) return true;
        waiting->second.push_back(event); // its channel's thread delivers it next
    }
    return false;
}

void TSyncDispatcher::DeliverChannel(TSyncEvent event) {
    for (;;) {
        Deliver(event);
        std::lock_guard guard(m_lock);
        ++m_finished;
        --m_inFlight;
        m_changed.notify_all();
        // Looking for waiting events and clearing the busy mark happen under the lock TakeNext
        // parks them under, so no event can be parked after the check and left behind.
        auto waiting = m_busyChannels.find(event.channel);
        if (waiting->second.empty()) {
            m_busyChannels.erase(waiting);
            return;
        }
        event = waiting->second.front();
        waiting->second.pop_front();
    }
}

void TSyncDispatcher::Deliver(const TSyncEvent& event) {
    TRecord record;
    std::shared_ptr<TSyncList> spent;
    {
        std::lock_guard guard(m_lock);
        auto at = m_records.find(event.sync);
        if (at == m_records.end()) return; // removed after the event was posted
        record = at->second;
        // The record goes before the call, so a second event of a ONETIME sync finds nothing and
        // is skipped.
        if (record.type & SYNC_ONETIME) {
            m_records.erase(at);
            spent = record.list.lock();
        }
        m_running[event.sync] = std::this_thread::get_id();
    }
    if (spent) spent->Release(event.sync);
    record.proc(event.sync, event.channel, event.data, record.user);
    std::lock_guard guard(m_lock);
    m_running.erase(event.sync);
    m_changed.notify_all();
}

void TSyncDispatcher::WarnOfLosses() {
    std::function<void(const std::string&)> handler;
    uint64_t count = 0;
    {
        // A burst is told once, with everything lost in the second after its first loss.
        std::lock_guard guard(m_warningLock);
        const uint64_t lost = m_lost.load(std::memory_order_relaxed);
        if (lost == m_lostReported || !m_lossWindow || TClock::now() - *m_lossWindow < kWarningInterval) return;
        count = lost - m_lostReported;
        m_lostReported = lost;
        // Closing the window under the lock leaves the burst to one thread. The handler is copied
        // and called unlocked, so it may itself call SetWarningHandler.
        m_lossWindow.reset();
        handler = m_warningHandler;
    }
    if (handler) handler(Format(_("%d sync events were lost: the sync queue was full"), count));
}

} // namespace kestrova::sound::internal
