#pragma once
// The one injectable clock: monotonic milliseconds in production, a manual clock in tests,
// so that timing code (delayed messages, sources, schedulers) runs fast and deterministic.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kestrova {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; never wraps, never goes back.
    virtual int64_t TickCount64() const = 0;
    // Registers a callback run whenever time jumps (manual clocks); sleepers use it to re-check.
    virtual void AddAdvanceListener(void* owner, std::function<void()> onAdvance) {}
    virtual void RemoveAdvanceListener(void* owner) {}
};

class TMonotonicClock final : public IClock {
public:
    int64_t TickCount64() const override;
};

class TManualClock final : public IClock {
public:
    explicit TManualClock(int64_t start = 1000000) : m_now(start) {}
    int64_t TickCount64() const override;
    void Advance(int64_t milliseconds);
    void AddAdvanceListener(void* owner, std::function<void()> onAdvance) override;
    void RemoveAdvanceListener(void* owner) override;

private:
    mutable std::mutex m_lock;
    int64_t m_now;
    std::vector<std::pair<void*, std::function<void()>>> m_listeners;
};

// The process's clock; the monotonic one unless a test installs another.
IClock& GetClock();
// Installs clock (not owned) or, with nullptr, the monotonic clock again.
void SetClock(IClock* clock);

// The program's millisecond clock for delays and time-outs.
inline int64_t TickCount64() { return GetClock().TickCount64(); }

} // namespace kestrova
