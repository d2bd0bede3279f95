#pragma once
// The one injectable clock: monotonic milliseconds and the machine's local time in production,
// a manual clock in tests, so that timing code (delayed messages, sources, schedulers) runs fast
// and deterministic. Threads that wait on the clock do so through a TClockSleeper, so that a
// manual clock knows who sleeps until when and when the program has settled.

#include "core/date_time.h"
#include "core/exceptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

class IClock;

// A manual clock whose program did not settle: a thread stays busy or a message is not handled.
class EClockNotSettled : public Exception {
public:
    using Exception::Exception;
};

// One thread as the clock sees it: its sleeps, its wake-ups and whether it is asked to end.
// A thread attached to a manual clock counts as busy except while it sleeps on that clock.
class TClockSleeper {
public:
    explicit TClockSleeper(std::string name) : m_name(std::move(name)) {}
    ~TClockSleeper() { Detach(); }
    TClockSleeper(const TClockSleeper&) = delete;
    TClockSleeper& operator=(const TClockSleeper&) = delete;

    const std::string& Name() const { return m_name; }
    // Makes the thread known to the process's clock (a manual one counts it from now on).
    void Attach();
    // Ends the counting; the thread no longer runs on the clock.
    void Detach();

    // The calling thread (the sleeper's own) waits at most milliseconds of clock time for a
    // WakeUp or Terminate; a wake-up that came before the sleep ends it at once.
    void Sleep(int milliseconds);
    void WakeUp();
    void Terminate();
    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }

private:
    friend class IClock;
    friend class TMonotonicClock;
    friend class TManualClock;
    IClock* AttachedClock();

    const std::string m_name;
    std::atomic<bool> m_terminated{false};
    std::mutex m_lock; // guards the fields below; never held while taking a clock's lock
    std::condition_variable m_event;
    bool m_signalled = false;
    bool m_waiting = false;  // inside a sleep on a manual clock
    bool m_released = false; // the manual clock's time for this sleep has come
    int64_t m_deadline = 0;
    IClock* m_clock = nullptr; // guarded by the process-wide attachment lock
    uint64_t m_serial = 0;     // per attachment, so that a reused address is another sleeper
};

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; never wraps, never goes back.
    virtual int64_t TickCount64() const = 0;
    // The local date and time that goes with the current tick.
    virtual TDateTime Now() const = 0;
    // Registers a callback run whenever time jumps (manual clocks), for threads that do not
    // sleep through a TClockSleeper.
    virtual void AddAdvanceListener(void* owner, std::function<void()> onAdvance) {}
    virtual void RemoveAdvanceListener(void* owner) {}

protected:
    friend class TClockSleeper;
    virtual void AttachSleeper(TClockSleeper& sleeper) {}
    virtual void DetachSleeper(TClockSleeper& sleeper) {}
    virtual void SleepFor(TClockSleeper& sleeper, int milliseconds);
};

class TMonotonicClock final : public IClock {
public:
    int64_t TickCount64() const override;
    TDateTime Now() const override;
};

// Time that moves only when a test says so. Advance releases the sleepers and delayed messages
// whose time has come one at a time and returns when everything that runs on the clock waits
// again, so minutes of playout run in milliseconds and in a fixed order.
class TManualClock final : public IClock {
public:
    // Starts at the given tick, at the machine's local time of now.
    explicit TManualClock(int64_t start = 1000000);
    // Starts at the given local date-time and tick.
    TManualClock(TDateTime localStart, int64_t start);
    // Sleepers still attached run on the machine's time from then on.
    ~TManualClock() override;

    int64_t TickCount64() const override;
    TDateTime Now() const override;
    // Waits until the program has settled, moves tick and local time on by milliseconds, then
    // releases, earliest deadline first and each at most once, every sleeper whose time has
    // come, waiting for the program to settle after each. Raises EClockNotSettled naming the
    // busy threads when the program does not settle within 10 s of real time.
    void Advance(int64_t milliseconds);
    // Waits until every attached thread sleeps on this clock with no wake-up pending.
    void WaitUntilSettled();

    void AddAdvanceListener(void* owner, std::function<void()> onAdvance) override;
    void RemoveAdvanceListener(void* owner) override;

    static constexpr int kSettleTimeoutMs = 10000;

private:
    void AttachSleeper(TClockSleeper& sleeper) override;
    void DetachSleeper(TClockSleeper& sleeper) override;
    void SleepFor(TClockSleeper& sleeper, int milliseconds) override;
    // Under m_lock.
    bool SettledLocked(std::string* busy);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_now;
    const int64_t m_startTick;
    const TDateTime m_localStart;
    std::vector<TClockSleeper*> m_sleepers;
    std::vector<std::pair<void*, std::function<void()>>> m_listeners;
};

// The process's clock; the monotonic one unless a test installs another.
IClock& GetClock();
// Installs clock (not owned) or, with nullptr, the monotonic clock again.
void SetClock(IClock* clock);

// The program's millisecond clock for delays and time-outs.
inline int64_t TickCount64() { return GetClock().TickCount64(); }

} // namespace kestrova
