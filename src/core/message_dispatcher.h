#pragma once
// The hub of the message bus: a table of queues under numeric handles, the FIFO delivered one
// message at a time by "DispatchThread", the time-ordered delayed list served by "DelayThread",
// and the catch-all queues that also receive every broadcast.

#include "core/base_message.h"
#include "core/simple_thread.h"

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kestrova {

using TMessageProc = std::function<void(const TMessageRef&)>;

class IMessageDispatcher : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E978F611-0B4A-4427-AC1F-EB44E0934AF2}");
    // A direct queue's procedure runs at once in the posting thread; others in "DispatchThread".
    virtual TMessageHandle CreateQueue(TMessageProc proc, bool direct) = 0;
    // Returns only when the queue's procedure is not running in "DispatchThread" (at once when
    // called from inside that procedure).
    virtual void DeleteQueue(TMessageHandle handle) = 0;
    virtual void PostMessage(TMessageHandle handle, const TMessageRef& message) = 0;
    virtual void PostMessageDelayed(TMessageHandle handle, int32_t delayMs, const TMessageRef& message) = 0;
    virtual void BroadcastMessage(const TMessageRef& message) = 0;
    virtual void SetCatchAll(TMessageHandle handle, bool value) = 0;
    // False when no queue takes broadcasts: a sender with no observers of its own may then skip
    // making its message. A queue that starts taking them later hears only later messages.
    virtual bool HasBroadcastReceivers() { return true; }
};

class TMessageDispatcher final : public TSemiInterfacedObject, public IMessageDispatcher {
public:
    explicit TMessageDispatcher(TThreadPriority priority = TThreadPriority::tpNormal);
    ~TMessageDispatcher() override;

    // How an owner frees its dispatcher. The last reference to an instance may go in a delivery
    // (an object freed by its own handler lets go of it), so the dispatcher can be freed from
    // "DispatchThread" itself: then it stops at once and deletes itself when that thread's loop
    // has returned, instead of freeing the thread under its own feet.
    static void Dispose(std::unique_ptr<TMessageDispatcher> dispatcher);
    // Waits until every dispatcher has been freed, those that free themselves included: the
    // process must not run its static destructors under a "DispatchThread" still tearing down
    // the last objects of an instance. False when some are still alive after timeoutMs.
    static bool WaitUntilAllFreed(int timeoutMs);

    TMessageHandle CreateQueue(TMessageProc proc, bool direct) override;
    void DeleteQueue(TMessageHandle handle) override;
    void PostMessage(TMessageHandle handle, const TMessageRef& message) override;
    void PostMessageDelayed(TMessageHandle handle, int32_t delayMs, const TMessageRef& message) override;
    void BroadcastMessage(const TMessageRef& message) override;
    void SetCatchAll(TMessageHandle handle, bool value) override;
    bool HasBroadcastReceivers() override {
        return m_catchAllCount.load(std::memory_order_acquire) > 0;
    }

    // True while "DispatchThread" runs a queue's procedure: default queues check that they are
    // called from a delivery and not from a poster's thread.
    bool IsDelivering() const;
    bool IsDispatchThread() const { return std::this_thread::get_id() == m_dispatchThreadID.load(); }
    // Inside a delivery: runs work once the running procedure has returned (a queue freed by its
    // own callback is deleted then). Elsewhere: runs it at once.
    void RunAfterDelivery(std::function<void()> work);

private:
    // Counts this dispatcher as alive from construction to the very end of its destruction.
    struct TLiveCount {
        TLiveCount();
        ~TLiveCount();
    };
    struct TQueueInfo {
        bool direct;
        std::shared_ptr<TMessageProc> proc;
    };
    struct TEntry {
        TMessageHandle handle;
        TMessageRef message;
    };
    struct TDelayedEntry {
        TMessageHandle handle;
        TMessageRef message;
        int64_t due;
    };

    void Post(TMessageHandle handle, const TMessageRef& message);
    void DispatchThreadProc(TSimpleThread& thread);
    void DelayThreadProc(TSimpleThread& thread);
    void DeliverMessage(TMessageHandle handle, const TMessageRef& message);

    TLiveCount m_liveCount; // first member: the last one destroyed
    std::shared_mutex m_queueLock;
    std::unordered_map<TMessageHandle, TQueueInfo> m_queues;
    std::vector<TMessageHandle> m_catchAll;
    std::atomic<size_t> m_catchAllCount{0}; // m_catchAll's size, read without the lock
    std::mutex m_pendingLock;
    std::deque<TEntry> m_pending;
    std::mutex m_delayedLock;
    std::list<TDelayedEntry> m_delayed;
    std::atomic<bool> m_delivering{false};
    std::atomic<TMessageHandle> m_currentHandle{0};
    std::atomic<std::thread::id> m_dispatchThreadID{};
    std::mutex m_deliveryLock; // held by "DispatchThread" while a procedure runs
    std::vector<std::function<void()>> m_afterDelivery; // touched by "DispatchThread" only
    std::atomic<bool> m_disposeOnExit{false};
    std::unique_ptr<TSimpleThread> m_dispatchThread;
    std::unique_ptr<TSimpleThread> m_delayThread;
};

} // namespace kestrova
