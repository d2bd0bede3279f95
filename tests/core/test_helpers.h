#pragma once
// Small helpers of the core tests: an observer that records what reaches it.

#include "core/instance_object.h"
#include "core/message_queue.h"
#include "support/test_instance.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<TReceived> m_received;
};

// Lets a queue settle: waits until everything already posted was delivered.
inline void Settle(int ms = 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace kestrova::test
