/*
 * Links an owner's callback to the dispatcher and takes the link down without a delivery running
 * into a freed queue. A message enters through Receive: the default queue calls the owner there,
 * while the thread queue stores it for its own loop. Registration and closing are ordered by one
 * lock, and a closed queue never registers again. Each subclass unregisters in its own destructor,
 * while its Receive and fields still exist.
 */
#include "core/message_queue.h"

#include "core/debug_trace.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/observable.h"

namespace kestrova {

TMessageQueue::TMessageQueue(const TInstanceRef& instance, void* owner)
    : m_instance(instance), m_owner(owner) {}

// Does nothing if a subclass destructor has already unregistered, as the handle is then 0.
TMessageQueue::~TMessageQueue() { Unregister(); }

void TMessageQueue::Register(bool direct) {
    m_direct = direct;
    m_onDemand = false;
    RegisterNow();
}

void TMessageQueue::RegisterOnDemand(bool direct) {
    m_direct = direct;
    m_onDemand = true;
}

TMessageHandle TMessageQueue::Handle() const {
    const TMessageHandle handle = m_handle.load(std::memory_order_acquire);
    if (handle != 0 || !m_onDemand) return handle;
    return RegisterNow();
}

TMessageHandle TMessageQueue::RegisterNow() const {
    std::lock_guard guard(m_registerLock);
    // Tested under the lock: otherwise a late registration could follow Unregister and leave the
    // dispatcher a procedure that points to a deleted queue.
    if (Closed()) return 0;
    // Two threads may both have seen 0 in Handle; the second one finds the first one's handle here
    // and creates no other queue.
    TMessageHandle handle = m_handle.load(std::memory_order_acquire);
    if (handle == 0) {
        auto* self = const_cast<TMessageQueue*>(this);
        handle = m_instance->GetMessageDispatcher()->CreateQueue(
            [self](const TMessageRef& message) { self->Receive(message); }, m_direct);
        m_handle.store(handle, std::memory_order_release);
    }
    return handle;
}

void TMessageQueue::Unregister() {
    TMessageHandle handle = 0;
    {
        std::lock_guard guard(m_registerLock);
        m_closed.store(true, std::memory_order_release);
        handle = m_handle.exchange(0, std::memory_order_acq_rel);
    }
    // Called after the lock is released, because DeleteQueue can wait for a running callback, and
    // that callback may itself need the lock through Handle.
    if (handle != 0) m_instance->GetMessageDispatcher()->DeleteQueue(handle);
}

void TMessageQueue::Observe(IObservable* target) {
    if (target) target->AddObserver(Handle());
}

void TMessageQueue::StopObserving(IObservable* target) {
    // A queue that never registered observes nothing.
    if (!target) return;
    if (const TMessageHandle handle = m_handle.load(std::memory_order_acquire); handle != 0)
        target->RemoveObserver(handle);
}

void TMessageQueue::SetCatchAll(bool value) {
    // Handle would register an on-demand queue merely to switch off something it never had.
    if (!value && !Registered()) return;
    m_instance->GetMessageDispatcher()->SetCatchAll(Handle(), value);
}

bool TMessageQueue::CallOwner(const TMessageRef& message, std::string* oError) {
    try {
        if (m_onMessage) m_onMessage(message);
        return true;
    } catch (const EMessage& e) {
        if (auto logger = m_instance->GetLogger()) logger->SystemLog(lcError, e.what());
        return true;
    } catch (const std::exception& e) {
        if (oError) *oError = e.what();
    } catch (...) {
        if (oError) *oError = "unknown exception";
    }
    return false;
}

TDefaultMessageQueue::TDefaultMessageQueue(const TInstanceRef& instance, void* owner)
    : TMessageQueue(instance, owner) {
    RegisterOnDemand(false);
}

TDefaultMessageQueue::~TDefaultMessageQueue() { Unregister(); }

void TDefaultMessageQueue::Receive(const TMessageRef& message) {
    if (!m_onMessage) return;
    auto* dispatcher = dynamic_cast<TMessageDispatcher*>(m_instance->GetMessageDispatcher());
    if (dispatcher && !dispatcher->IsDelivering())
        throw ELogicError("TDefaultMessageQueue.Receive called outside a dispatcher delivery");
    m_inDelivery.store(true, std::memory_order_release);
    // Clears the flag on every way out, including the throw below.
    struct TReset {
        std::atomic<bool>& flag;
        ~TReset() { flag.store(false, std::memory_order_release); }
    } reset{m_inDelivery};
    std::string error;
    // Other exceptions pass on to the dispatcher, which traces and drops them.
    if (!CallOwner(message, &error)) throw Exception(error);
}

void TDefaultMessageQueue::ReleaseFromOwner() {
    // Most queues are freed outside their own delivery: they need not look at the dispatcher.
    auto* dispatcher = InDelivery() ? dynamic_cast<TMessageDispatcher*>(m_instance->GetMessageDispatcher()) : nullptr;
    // InDelivery can also be true while another thread runs the callback, so the thread is checked
    // too. Elsewhere a plain delete is enough, as its Unregister waits for the callback to end.
    if (dispatcher && dispatcher->IsDispatchThread()) {
        TInstanceRef instance = m_instance; // the dispatcher must outlive the deferred delete
        Unregister();
        // Receive is still on the stack and will write m_inDelivery, so the delete has to wait
        // until it has returned.
        dispatcher->RunAfterDelivery([this, instance] { delete this; });
        return;
    }
    delete this;
}

TThreadMessageQueue::TThreadMessageQueue(const TInstanceRef& instance, void* owner,
                                         const std::string& ownerClassName, TThreadPriority priority)
    : TMessageQueue(instance, owner) {
    m_thread = std::make_unique<TSimpleThread>(
        "MessageThread " + ownerClassName, [this](TSimpleThread& t) { DeliveryLoop(t); }, true);
    m_thread->SetPriority(priority);
    // Direct, so Receive runs in the poster's thread and only appends. m_thread must exist by now,
    // since a message can arrive at once and Receive wakes it.
    Register(true);
    m_thread->Start();
}

TThreadMessageQueue::~TThreadMessageQueue() {
    // Unregistering first waits for posters still inside Receive.
    Unregister();
    m_thread.reset(); // waits until DeliveryLoop has returned; pending messages are dropped
}

void TThreadMessageQueue::Receive(const TMessageRef& message) {
    if (Closed()) return;
    bool wasEmpty = false;
    {
        std::lock_guard guard(m_pendingLock);
        wasEmpty = m_pending.empty();
        m_pending.push_back(message);
    }
    // The loop sleeps only after finding the list empty: a message behind others needs no wake-up.
    if (wasEmpty) m_thread->WakeUp();
}

void TThreadMessageQueue::DeliveryLoop(TSimpleThread& thread) {
    while (!thread.Terminated()) {
        TMessageRef message;
        {
            std::lock_guard guard(m_pendingLock);
            if (!m_pending.empty()) {
                message = std::move(m_pending.front());
                m_pending.pop_front();
            }
        }
        if (!message) {
            // WakeUp cuts this short; the list is looked at again in either case.
            thread.Sleep(10000);
            continue;
        }
        std::string error;
        // Runs without m_pendingLock, so posters, and the callback itself, can add messages
        // meanwhile.
        if (!CallOwner(message, &error))
            DebugTrace(Format("ThreadMessageQueue: Exception in %s: %s", message->GetInfo(), error));
        if (m_freeOnReturn.load(std::memory_order_acquire)) {
            // The owner freed this queue from its own callback: nothing of it may run after this.
            m_thread->Detach();
            delete this;
            return;
        }
    }
}

void TThreadMessageQueue::ReleaseFromOwner() {
    if (m_thread && std::this_thread::get_id() == m_thread->ThreadID()) {
        // Closes the queue now but leaves the delete to DeliveryLoop, which still uses it after
        // the callback; the destructor would also wait here for its own thread.
        Unregister();
        m_freeOnReturn.store(true, std::memory_order_release);
        return;
    }
    delete this;
}

} // namespace kestrova
