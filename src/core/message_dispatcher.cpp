#include "core/message_dispatcher.h"

#include "core/clock.h"
#include "core/debug_trace.h"
#include "core/format.h"
#include "core/random.h"
#include "core/realtime_mark.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <sstream>

namespace kestrova {

namespace {
struct TLiveDispatchers {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};
// Never destroyed: a dispatcher freeing itself may end after the static destructors have begun.
TLiveDispatchers& LiveDispatchers() {
    static auto* live = new TLiveDispatchers();
    return *live;
}

std::string ThreadIDText(std::thread::id id) {
    std::ostringstream s;
    s << id;
    return s.str();
}
} // namespace

TMessageDispatcher::TLiveCount::TLiveCount() {
    std::lock_guard guard(LiveDispatchers().lock);
    ++LiveDispatchers().count;
}

TMessageDispatcher::TLiveCount::~TLiveCount() {
    auto& live = LiveDispatchers();
    std::lock_guard guard(live.lock);
    --live.count;
    live.changed.notify_all();
}

bool TMessageDispatcher::WaitUntilAllFreed(int timeoutMs) {
    auto& live = LiveDispatchers();
    std::unique_lock guard(live.lock);
    return live.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&live] { return live.count == 0; });
}

TMessageDispatcher::TMessageDispatcher(TThreadPriority priority) {
    m_dispatchThread = std::make_unique<TSimpleThread>(
        "DispatchThread", [this](TSimpleThread& t) { DispatchThreadProc(t); }, true);
    m_dispatchThread->SetPriority(priority);
    m_dispatchThread->Start();
    m_delayThread = std::make_unique<TSimpleThread>(
        "DelayThread", [this](TSimpleThread& t) { DelayThreadProc(t); }, true);
    m_delayThread->Start();
    // A manual clock that jumps must let the delay thread look at its list again.
    GetClock().AddAdvanceListener(this, [this] { m_delayThread->WakeUp(); });
}

TMessageDispatcher::~TMessageDispatcher() {
    GetClock().RemoveAdvanceListener(this);
    m_delayThread.reset();
    m_dispatchThread.reset();
    // Undelivered messages are dropped with the lists.
}

bool TMessageDispatcher::IsDelivering() const {
    return m_delivering.load(std::memory_order_acquire) && IsDispatchThread();
}

TMessageHandle TMessageDispatcher::CreateQueue(TMessageProc proc, bool direct) {
    std::unique_lock guard(m_queueLock);
    TMessageHandle handle = 0;
    do {
        handle = static_cast<TMessageHandle>(RandomInt(2147483647));
    } while (handle == 0 || m_queues.count(handle) != 0);
    m_queues.emplace(handle, TQueueInfo{direct, std::make_shared<TMessageProc>(std::move(proc))});
    return handle;
}

void TMessageDispatcher::DeleteQueue(TMessageHandle handle) {
    {
        std::unique_lock guard(m_queueLock);
        if (m_queues.erase(handle) != 0) {
            std::erase(m_catchAll, handle);
            m_catchAllCount.store(m_catchAll.size(), std::memory_order_release);
        }
    }
    if (IsDispatchThread()) return; // called from inside a delivery: the procedure is ours
    // Wait until "DispatchThread" has left this queue's procedure.
    int pass = 0;
    bool waited = false;
    while (m_delivering.load(std::memory_order_acquire) &&
           m_currentHandle.load(std::memory_order_acquire) == handle) {
        if (pass % 100 == 0)
            DebugTrace(Format("Callback active: this thread %s, other thread %s, wait %d",
                              ThreadIDText(std::this_thread::get_id()),
                              ThreadIDText(m_dispatchThreadID.load()), pass));
        waited = true;
        // The delivery lock is held for the whole procedure call: taking it waits for its end.
        std::lock_guard wait(m_deliveryLock);
        ++pass;
    }
    if (waited) DebugTrace("Callback active resolved");
}

void TMessageDispatcher::SetCatchAll(TMessageHandle handle, bool value) {
    std::unique_lock guard(m_queueLock);
    if (m_queues.count(handle) == 0) return;
    std::erase(m_catchAll, handle);
    if (value) m_catchAll.push_back(handle);
    m_catchAllCount.store(m_catchAll.size(), std::memory_order_release);
}

void TMessageDispatcher::Post(TMessageHandle handle, const TMessageRef& message) {
    std::shared_lock guard(m_queueLock);
    auto it = m_queues.find(handle);
    if (it == m_queues.end()) return;
    if (it->second.direct) {
        // Direct queues only append to their own list; an exception passes to the poster.
        (*it->second.proc)(message);
        return;
    }
    guard.unlock();
    bool wasEmpty = false;
    {
        std::lock_guard pending(m_pendingLock);
        wasEmpty = m_pending.empty();
        m_pending.push_back(TEntry{handle, message});
    }
    // "DispatchThread" sleeps only after finding the list empty under the same lock, so a
    // message added behind others is seen without waking it: one wake-up per burst, not per
    // message (a load posting thousands of changes paid a futex call for each).
    if (wasEmpty) m_dispatchThread->WakeUp();
}

void TMessageDispatcher::PostMessage(TMessageHandle handle, const TMessageRef& message) {
    CheckNotRealTime("PostMessage");
    Post(handle, message);
}

void TMessageDispatcher::BroadcastMessage(const TMessageRef& message) {
    std::vector<TMessageHandle> targets;
    {
        std::shared_lock guard(m_queueLock);
        targets = m_catchAll;
    }
    for (auto handle : targets) Post(handle, message);
}

void TMessageDispatcher::PostMessageDelayed(TMessageHandle handle, int32_t delayMs,
                                            const TMessageRef& message) {
    CheckNotRealTime("PostMessage");
    {
        std::lock_guard guard(m_delayedLock);
        int64_t due = TickCount64() + delayMs;
        auto pos = std::find_if(m_delayed.begin(), m_delayed.end(),
                                [due](const TDelayedEntry& e) { return e.due > due; });
        m_delayed.insert(pos, TDelayedEntry{handle, message, due});
    }
    m_delayThread->WakeUp();
}

void TMessageDispatcher::Dispose(std::unique_ptr<TMessageDispatcher> dispatcher) {
    if (!dispatcher) return;
    if (dispatcher->IsDispatchThread()) {
        TMessageDispatcher* self = dispatcher.release();
        GetClock().RemoveAdvanceListener(self);
        self->m_delayThread.reset(); // another thread: joined here
        self->m_disposeOnExit.store(true, std::memory_order_release);
        self->m_dispatchThread->Terminate();
        return; // DispatchThreadProc deletes the dispatcher when its loop ends
    }
    dispatcher.reset();
}

void TMessageDispatcher::DispatchThreadProc(TSimpleThread& thread) {
    m_dispatchThreadID.store(std::this_thread::get_id());
    DebugTrace("Dispatch thread id: " + ThreadIDText(std::this_thread::get_id()));
    while (!thread.Terminated()) {
        std::optional<TEntry> entry;
        {
            std::lock_guard guard(m_pendingLock);
            if (!m_pending.empty()) {
                entry = std::move(m_pending.front());
                m_pending.pop_front();
            }
        }
        if (entry)
            DeliverMessage(entry->handle, entry->message);
        else
            thread.Sleep(10000);
    }
    if (m_disposeOnExit.load(std::memory_order_acquire)) {
        // Freed from this very thread (see Dispose): nothing of the dispatcher runs after this.
        m_dispatchThread->Detach();
        delete this;
    }
}

void TMessageDispatcher::DeliverMessage(TMessageHandle handle, const TMessageRef& message) {
    std::shared_ptr<TMessageProc> proc;
    std::unique_lock delivery(m_deliveryLock);
    {
        // Shared, as the posters take it: a delivery must not wait behind a stream of posts.
        // DeleteQueue erases under the exclusive lock, so it either comes first (nothing is
        // found) or sees the marks set here and waits for the procedure's end.
        std::shared_lock guard(m_queueLock);
        auto it = m_queues.find(handle);
        if (it == m_queues.end()) return;
        proc = it->second.proc;
        m_currentHandle.store(handle, std::memory_order_release);
        m_delivering.store(true, std::memory_order_release);
    }
    try {
        (*proc)(message);
    } catch (const std::exception& e) {
        DebugTrace(Format("Exception in passing %s to %.8x: %s", message->GetInfo(), handle, e.what()));
    } catch (...) {
        DebugTrace(Format("Exception in passing %s to %.8x: %s", message->GetInfo(), handle, "?"));
    }
    m_delivering.store(false, std::memory_order_release);
    m_currentHandle.store(0, std::memory_order_release);
    auto afterDelivery = std::move(m_afterDelivery);
    m_afterDelivery.clear();
    for (auto& work : afterDelivery) work();
}

void TMessageDispatcher::RunAfterDelivery(std::function<void()> work) {
    if (IsDelivering())
        m_afterDelivery.push_back(std::move(work));
    else
        work();
}

void TMessageDispatcher::DelayThreadProc(TSimpleThread& thread) {
    while (!thread.Terminated()) {
        int64_t wait = 1000;
        {
            std::lock_guard guard(m_delayedLock);
            int64_t now = TickCount64();
            // Everything due goes out in this pass, in order, not one entry per pass.
            while (!m_delayed.empty() && m_delayed.front().due <= now) {
                Post(m_delayed.front().handle, m_delayed.front().message);
                m_delayed.pop_front();
            }
            if (!m_delayed.empty()) wait = std::min<int64_t>(m_delayed.front().due - now, 1000);
        }
        thread.Sleep(static_cast<int>(wait));
    }
}

} // namespace kestrova
