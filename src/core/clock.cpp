#include "core/clock.h"

#include <atomic>
#include <chrono>

namespace kestrova {

int64_t TMonotonicClock::TickCount64() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t TManualClock::TickCount64() const {
    std::lock_guard guard(m_lock);
    return m_now;
}

void TManualClock::Advance(int64_t milliseconds) {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(m_lock);
        m_now += milliseconds;
        for (auto& entry : m_listeners) listeners.push_back(entry.second);
    }
    for (auto& listener : listeners) listener();
}

void TManualClock::AddAdvanceListener(void* owner, std::function<void()> onAdvance) {
    std::lock_guard guard(m_lock);
    m_listeners.emplace_back(owner, std::move(onAdvance));
}

void TManualClock::RemoveAdvanceListener(void* owner) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_listeners, [owner](const auto& e) { return e.first == owner; });
}

namespace {
TMonotonicClock g_monotonic;
std::atomic<IClock*> g_clock{&g_monotonic};
} // namespace

IClock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) { g_clock.store(clock ? clock : &g_monotonic, std::memory_order_release); }

} // namespace kestrova
