#pragma once
// The receiving end of the message bus. A queue registers at the instance's dispatcher, gets a
// handle, subscribes it to the objects it wants to hear from, and hands every message to its
// owner's callback in one place chosen by the queue class:
//   TDefaultMessageQueue  in "DispatchThread", one message at a time across all default queues;
//   TThreadMessageQueue   in a thread of its own, "MessageThread <owner class>";
//   TVCLMessageQueue      in the GUI thread (vcl_message_queue.h).
// Queues are owned by their owner and freed explicitly, never reference counted.

#include "core/contracts/instance_data.h"
#include "core/message_dispatcher.h"
#include "core/simple_thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova {

class IObservable;

class TMessageQueue : public TSemiInterfacedObject {
public:
    TMessageQueue(const TInstanceRef& instance, void* owner);
    ~TMessageQueue() override;

    // The procedure registered at the dispatcher.
    virtual void Receive(const TMessageRef& message) = 0;

    // How an owner frees its queue. Freed from inside its own delivery (an object that drops
    // its last reference in its handler), the queue closes at once and is deleted when that
    // delivery has returned; otherwise it is deleted now.
    virtual void ReleaseFromOwner() { delete this; }

    void Observe(IObservable* target);
    void StopObserving(IObservable* target);
    // With true the queue also receives every broadcast.
    void SetCatchAll(bool value);

    void SetOnMessage(TMessageProc proc) { m_onMessage = std::move(proc); }
    // The queue's handle at the dispatcher; a queue registered on demand registers now (0 once
    // the queue is closed).
    TMessageHandle Handle() const;
    // True once the queue has a handle (a queue registered on demand may not have one yet).
    bool Registered() const { return m_handle.load(std::memory_order_acquire) != 0; }
    bool Closed() const { return m_closed.load(std::memory_order_acquire); }
    const TInstanceRef& Instance() const { return m_instance; }

protected:
    // Registers Receive at the dispatcher; subclasses call it from their constructors.
    void Register(bool direct);
    // Registers only when the handle is first asked for (to observe, to be observed, to receive
    // broadcasts). Most objects of a long list never are: their queues then cost the dispatcher
    // nothing, neither a table entry when made nor a removal when freed.
    void RegisterOnDemand(bool direct);
    // Marks the queue closed and unregisters its handle; returns when no delivery runs.
    void Unregister();
    // Calls the owner's callback; an EMessage goes to the system log as an error.
    // Returns false when another exception was raised (its text in oError).
    bool CallOwner(const TMessageRef& message, std::string* oError);

    TInstanceRef m_instance;
    void* m_owner;
    std::mutex m_pendingLock;
    std::atomic<bool> m_closed{false};
    TMessageProc m_onMessage;

private:
    TMessageHandle RegisterNow() const;

    mutable std::mutex m_registerLock; // orders a registration on demand against Unregister
    mutable std::atomic<TMessageHandle> m_handle{0};
    bool m_direct = false;
    bool m_onDemand = false;
};

class TDefaultMessageQueue : public TMessageQueue {
public:
    TDefaultMessageQueue(const TInstanceRef& instance, void* owner);
    ~TDefaultMessageQueue() override;
    // "DispatchThread" only; raises ELogicError when called outside a delivery.
    void Receive(const TMessageRef& message) override;
    bool InDelivery() const { return m_inDelivery.load(std::memory_order_acquire); }
    void ReleaseFromOwner() override;

private:
    std::atomic<bool> m_inDelivery{false};
};

class TThreadMessageQueue : public TMessageQueue {
public:
    // ownerClassName names the thread "MessageThread <ownerClassName>".
    TThreadMessageQueue(const TInstanceRef& instance, void* owner, const std::string& ownerClassName,
                        TThreadPriority priority = TThreadPriority::tpNormal);
    ~TThreadMessageQueue() override;
    // Any thread: appends and wakes the queue's thread.
    void Receive(const TMessageRef& message) override;
    const std::string& ThreadName() const { return m_thread->Name(); }
    void ReleaseFromOwner() override;

private:
    void DeliveryLoop(TSimpleThread& thread);

    std::atomic<bool> m_freeOnReturn{false};
    std::deque<TMessageRef> m_pending;
    std::unique_ptr<TSimpleThread> m_thread;
};

} // namespace kestrova
