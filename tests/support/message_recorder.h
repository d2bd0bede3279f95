#pragma once
// An observer's record of what reached it: each message with its data, sender and the name of
// the thread that delivered it, for tests whose threads deliver while the test reads.

#include "core/message_queue.h"
#include "core/simple_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

struct TReceived {
    std::string type;
    TVariantArray data;
    std::string threadName;
    TObjectID sender;
};

// Records every message its queue delivers, with the delivering thread's name.
class TRecorder {
public:
    void Record(const TMessageRef& m) {
        TReceived r{m->GetMessageType(), {}, GetCurrentThreadName(), m->GetSender()};
        for (int i = 0; i < m->GetDataCount(); ++i)
            r.data.push_back(m->GetData(i));
        {
            std::lock_guard guard(m_lock);
            m_received.push_back(std::move(r));
        }
        m_changed.notify_all();
    }
    std::vector<TReceived> Received() {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    bool WaitFor(size_t count, int timeoutMs = 5000) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_received.size() >= count; });
    }
    size_t Count() {
        std::lock_guard guard(m_lock);
        return m_received.size();
    }
    // Drops what was recorded: values may hold objects that hold the instance.
    void Clear() {
        std::lock_guard guard(m_lock);
        m_received.clear();
        m_taken = 0;
    }
    // Everything recorded since the previous take up to the first message isMarker accepts,
    // without the marker. Delivery keeps posting order, so a marker posted after the messages of
    // interest arrives after all of them. Empty, and a test failure, when no marker comes in 5 s.
    std::vector<TReceived> TakeUpTo(const std::function<bool(const TReceived&)>& isMarker) {
        for (size_t n = m_taken + 1;; ++n) {
            if (!WaitFor(n)) {
                ADD_FAILURE() << "the marker never arrived";
                return {};
            }
            std::lock_guard guard(m_lock);
            if (isMarker(m_received[n - 1])) {
                std::vector<TReceived> taken(m_received.begin() + static_cast<std::ptrdiff_t>(m_taken),
                                             m_received.begin() + static_cast<std::ptrdiff_t>(n - 1));
                m_taken = n;
                return taken;
            }
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<TReceived> m_received;
    size_t m_taken = 0;
};

} // namespace kestrova::test
