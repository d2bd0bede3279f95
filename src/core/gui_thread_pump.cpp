/*
 * Queues wake-ups and timers for procedures that run when the owner calls ProcessWakeUps or
 * ProcessTimers, on the calling thread. One mutex guards the endpoints and the queue, but it is
 * released before a procedure runs, so a procedure may call back into the pump. GetGuiThreadPump
 * hands out the installed pump or else the manual one.
 */
#include "core/gui_thread_pump.h"

#include "core/clock.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kestrova {

TGuiEndpoint TManualGuiThreadPump::CreateEndpoint(std::function<void()> procedure) {
    std::lock_guard guard(m_lock);
    TGuiEndpoint endpoint = m_next++;
    m_endpoints[endpoint].procedure = std::make_shared<std::function<void()>>(std::move(procedure));
    return endpoint;
}

void TManualGuiThreadPump::DestroyEndpoint(TGuiEndpoint endpoint) {
    std::lock_guard guard(m_lock);
    m_endpoints.erase(endpoint);
    std::erase(m_wakeUps, endpoint);
}

void TManualGuiThreadPump::PostWakeUp(TGuiEndpoint endpoint) {
    std::lock_guard guard(m_lock);
    m_wakeUps.push_back(endpoint);
}

bool TManualGuiThreadPump::IsWakeUpWaiting(TGuiEndpoint endpoint) {
    std::lock_guard guard(m_lock);
    return std::find(m_wakeUps.begin(), m_wakeUps.end(), endpoint) != m_wakeUps.end();
}

// The first tick comes a full interval from now. An unknown endpoint is ignored, and an interval
// of 0 or less never comes due in ProcessTimers.
void TManualGuiThreadPump::StartTimer(TGuiEndpoint endpoint, int intervalMs) {
    std::lock_guard guard(m_lock);
    auto it = m_endpoints.find(endpoint);
    if (it == m_endpoints.end()) return;
    it->second.intervalMs = intervalMs;
    it->second.nextTick = TickCount64() + intervalMs;
}

int TManualGuiThreadPump::ProcessWakeUps() {
    int count = 0;
    for (;;) {
        std::shared_ptr<std::function<void()>> procedure;
        {
            std::lock_guard guard(m_lock);
            if (m_wakeUps.empty()) break;
            TGuiEndpoint endpoint = m_wakeUps.front();
            // Removed before its procedure runs, so IsWakeUpWaiting called from there reports only
            // further wake-ups.
            m_wakeUps.pop_front();
            auto it = m_endpoints.find(endpoint);
            if (it == m_endpoints.end()) continue;
            // The shared pointer keeps the procedure alive even if it destroys its own endpoint
            // while running.
            procedure = it->second.procedure;
        }
        (*procedure)();
        ++count;
    }
    return count;
}

int TManualGuiThreadPump::ProcessTimers() {
    std::vector<std::shared_ptr<std::function<void()>>> due;
    {
        std::lock_guard guard(m_lock);
        int64_t now = TickCount64();
        for (auto& [endpoint, e] : m_endpoints) {
            if (e.intervalMs > 0 && e.nextTick <= now) {
                due.push_back(e.procedure);
                // Counted from now, not from the missed tick, so a late call runs the procedure
                // once instead of catching up.
                e.nextTick = now + e.intervalMs;
            }
        }
    }
    for (auto& procedure : due) (*procedure)();
    return static_cast<int>(due.size());
}

void TManualGuiThreadPump::DiscardWakeUps() {
    std::lock_guard guard(m_lock);
    m_wakeUps.clear();
}

size_t TManualGuiThreadPump::WaitingWakeUps() {
    std::lock_guard guard(m_lock);
    return m_wakeUps.size();
}

namespace {
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// pump as it was set up before installing.
std::atomic<IGuiThreadPump*> g_pump{nullptr};
} // namespace

TManualGuiThreadPump& GetManualGuiThreadPump() {
    static TManualGuiThreadPump pump;
    return pump;
}

IGuiThreadPump& GetGuiThreadPump() {
    IGuiThreadPump* pump = g_pump.load(std::memory_order_acquire);
    return pump ? *pump : GetManualGuiThreadPump();
}

void SetGuiThreadPump(IGuiThreadPump* pump) { g_pump.store(pump, std::memory_order_release); }

} // namespace kestrova
