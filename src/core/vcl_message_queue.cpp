/*
 * Passes messages from any thread to an owner in the GUI thread. Receive stores a message and
 * wakes the endpoint, whose WindowProc takes messages out through DeliverOne. The lock covers only
 * the list and is free while the owner's handler runs, so the handler may post again.
 */
#include "core/vcl_message_queue.h"

#include "core/exceptions.h"

namespace kestrova {

TVCLMessageQueue::TVCLMessageQueue(const TInstanceRef& instance, void* owner)
    : TMessageQueue(instance, owner), m_pump(GetGuiThreadPump()) {
    m_endpoint = m_pump.CreateEndpoint([this] { WindowProc(); });
    auto config = instance->GetConfig();
    if (config && config->ReadOnOff(ccMain, "Options", "MessageQueuePolling", false))
        m_pump.StartTimer(m_endpoint, 1000);
    // Registration comes last, because Receive needs the endpoint to exist.
    Register(true);
}

TVCLMessageQueue::~TVCLMessageQueue() {
    Unregister();
    m_pump.DestroyEndpoint(m_endpoint);
}

void TVCLMessageQueue::Receive(const TMessageRef& message) {
    if (Closed()) return;
    {
        std::lock_guard guard(m_pendingLock);
        m_pending.push_back(message);
    }
    m_pump.PostWakeUp(m_endpoint);
}

size_t TVCLMessageQueue::DeliverOne() {
    if (Closed()) return 0;
    TMessageRef message;
    size_t remaining = 0;
    {
        std::lock_guard guard(m_pendingLock);
        if (!m_pending.empty()) {
            message = std::move(m_pending.front());
            m_pending.pop_front();
        }
        remaining = m_pending.size();
    }
    // A timer tick can find the list empty; message is then null.
    if (message && m_onMessage) {
        std::string error;
        // Other exceptions reach the GUI thread's own exception handling.
        if (!CallOwner(message, &error)) throw Exception(error);
    }
    return remaining;
}

void TVCLMessageQueue::WindowProc() {
    ++m_windowProcDepth;
    try {
        while (DeliverOne() > 0) {
            // A waiting wake-up will deliver the rest; otherwise keep going until empty.
            if (m_freeOnReturn || m_pump.IsWakeUpWaiting(m_endpoint)) break;
        }
    } catch (...) {
        --m_windowProcDepth;
        // A handler can cause a nested call, so only the outermost one deletes the object. No
        // member may be touched after that.
        if (m_freeOnReturn && m_windowProcDepth == 0) delete this;
        throw;
    }
    --m_windowProcDepth;
    if (m_freeOnReturn && m_windowProcDepth == 0) delete this;
}

void TVCLMessageQueue::ReleaseFromOwner() {
    if (m_windowProcDepth > 0) {
        // Freed by its owner's handler: close now, delete when the window procedure returns.
        Unregister();
        // An immediate delete would pull the object from under the running WindowProc.
        m_freeOnReturn = true;
        return;
    }
    delete this;
}

} // namespace kestrova
