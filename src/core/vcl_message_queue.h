#pragma once
// TVCLMessageQueue: delivers in the GUI thread. Posting appends to the pending list and posts
// one wake-up; each wake-up delivers one message, so other GUI work interleaves with a burst,
// and when no further wake-up is waiting the procedure keeps delivering until the list is
// empty. With "MessageQueuePolling" on, a timer runs the procedure once a second, so a message
// whose wake-up was lost still arrives.

#include "core/gui_thread_pump.h"
#include "core/message_queue.h"

namespace kestrova {

class TVCLMessageQueue : public TMessageQueue {
public:
    // GUI thread.
    TVCLMessageQueue(const TInstanceRef& instance, void* owner);
    ~TVCLMessageQueue() override;

    // Any thread: appends and posts a wake-up.
    void Receive(const TMessageRef& message) override;

    // GUI thread: what a wake-up or a timer tick runs.
    void WindowProc();
    // GUI thread: delivers one message; returns how many remain after it.
    size_t DeliverOne();
    void ReleaseFromOwner() override;

private:
    IGuiThreadPump& m_pump;
    TGuiEndpoint m_endpoint;
    std::deque<TMessageRef> m_pending;
    int m_windowProcDepth = 0;   // GUI thread only
    bool m_freeOnReturn = false; // GUI thread only
};

} // namespace kestrova
