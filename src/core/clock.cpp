/*
 * Lets threads sleep on a clock that can be exchanged, and lets a manual clock decide when they
 * run on. A sleeper asks the clock it attached to: the machine's clock waits in real time, the
 * manual one notes a deadline and blocks until Advance releases it. Advance waits for the attached
 * threads to settle before it moves time and again after each release. Locks are taken in one
 * order, the attachment lock, then the clock's, then the sleeper's; reversing two of them could
 * deadlock.
 */
#include "core/clock.h"

#include <algorithm>
#include <chrono>

namespace kestrova {

namespace {
TMonotonicClock g_monotonic;
std::atomic<IClock*> g_clock{&g_monotonic};

// Guards which clock each sleeper is attached to. Never destroyed: threads may detach while
// the static destructors run.
std::mutex& AttachLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::atomic<uint64_t> g_nextSerial{1};
} // namespace

IClock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) { g_clock.store(clock ? clock : &g_monotonic, std::memory_order_release); }

// --- TClockSleeper

void TClockSleeper::Attach() {
    std::lock_guard guard(AttachLock());
    if (m_clock) return;
    // The clock is chosen once, here: a later SetClock leaves an attached sleeper where it is
    // until it detaches and attaches again.
    m_clock = &GetClock();
    m_serial = g_nextSerial.fetch_add(1);
    m_clock->AttachSleeper(*this);
}

void TClockSleeper::Detach() {
    std::lock_guard guard(AttachLock());
    if (!m_clock) return;
    m_clock->DetachSleeper(*this);
    m_clock = nullptr;
}

IClock* TClockSleeper::AttachedClock() {
    std::lock_guard guard(AttachLock());
    return m_clock;
}

void TClockSleeper::Sleep(int milliseconds) {
    if (IClock* clock = AttachedClock())
        clock->SleepFor(*this, milliseconds);
    else
        g_monotonic.SleepFor(*this, milliseconds);
}

// A wake-up is a flag, not a count: three of them before a sleep end that one sleep only.
void TClockSleeper::WakeUp() {
    std::lock_guard guard(m_lock);
    m_signalled = true;
    m_event.notify_all();
}

void TClockSleeper::Terminate() {
    m_terminated.store(true, std::memory_order_release);
    // Taking the lock between setting the flag and notifying closes a gap: a sleeper that has
    // tested its condition but not yet blocked would otherwise miss the notification and, on a
    // manual clock, sleep on.
    std::lock_guard guard(m_lock);
    m_event.notify_all();
}

// --- IClock and the monotonic clock

void IClock::SleepFor(TClockSleeper& sleeper, int milliseconds) {
    std::unique_lock guard(sleeper.m_lock);
    sleeper.m_event.wait_for(guard, std::chrono::milliseconds(std::max(milliseconds, 0)),
                             [&sleeper] { return sleeper.m_signalled || sleeper.Terminated(); });
    sleeper.m_signalled = false;
}

int64_t TMonotonicClock::TickCount64() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TDateTime TMonotonicClock::Now() const { return kestrova::Now(); }

// --- TManualClock

TManualClock::TManualClock(int64_t start) : TManualClock(kestrova::Now(), start) {}

TManualClock::TManualClock(TDateTime localStart, int64_t start)
    : m_now(start), m_startTick(start), m_localStart(localStart) {}

TManualClock::~TManualClock() {
    std::lock_guard attach(AttachLock());
    std::lock_guard guard(m_lock);
    // Clearing m_clock keeps a later Detach away from this ended clock, and the release ends
    // sleeps in progress at once.
    for (TClockSleeper* sleeper : m_sleepers) {
        sleeper->m_clock = nullptr;
        std::lock_guard sleeping(sleeper->m_lock);
        sleeper->m_released = true;
        sleeper->m_event.notify_all();
    }
}

int64_t TManualClock::TickCount64() const {
    std::lock_guard guard(m_lock);
    return m_now;
}

TDateTime TManualClock::Now() const {
    std::lock_guard guard(m_lock);
    // Elapsed ticks become a fraction of a day: with a start of 1000000 and m_now at 1001500, 1500
    // ms are added to the local start.
    return m_localStart + TDateTime(static_cast<double>(m_now - m_startTick) / kMSecsPerDay);
}

void TManualClock::AttachSleeper(TClockSleeper& sleeper) {
    std::lock_guard guard(m_lock);
    m_sleepers.push_back(&sleeper);
}

void TManualClock::DetachSleeper(TClockSleeper& sleeper) {
    std::lock_guard guard(m_lock);
    std::erase(m_sleepers, &sleeper);
    m_changed.notify_all();
}

void TManualClock::SleepFor(TClockSleeper& sleeper, int milliseconds) {
    int64_t deadline = 0;
    {
        std::lock_guard guard(m_lock);
        deadline = m_now + std::max(milliseconds, 0);
    }
    {
        std::lock_guard guard(sleeper.m_lock);
        if (sleeper.m_signalled || sleeper.Terminated()) {
            sleeper.m_signalled = false;
            return;
        }
        sleeper.m_deadline = deadline;
        sleeper.m_waiting = true;
        sleeper.m_released = false;
    }
    {
        // Tells a waiting Advance that one more thread waits; taken after the sleeper's lock
        // was let go, never inside it.
        std::lock_guard guard(m_lock);
        m_changed.notify_all();
    }
    // Advance may have released this sleep before the lock is taken here; the condition is tested
    // before blocking, so that release still counts.
    std::unique_lock guard(sleeper.m_lock);
    sleeper.m_event.wait(guard, [&sleeper] {
        return sleeper.m_signalled || sleeper.m_released || sleeper.Terminated();
    });
    sleeper.m_waiting = false;
    sleeper.m_signalled = false;
    sleeper.m_released = false;
}

bool TManualClock::SettledLocked(std::string* busy) {
    bool settled = true;
    for (TClockSleeper* sleeper : m_sleepers) {
        std::lock_guard guard(sleeper->m_lock);
        // A released sleeper counts as busy until its thread has really run and sleeps again, as
        // the thread itself clears the flag.
        const bool idle = sleeper->m_waiting && !sleeper->m_signalled && !sleeper->m_released &&
                          !sleeper->Terminated();
        if (idle) continue;
        settled = false;
        if (!busy) return false;
        if (!busy->empty()) *busy += ", ";
        *busy += sleeper->Name();
    }
    return settled;
}

void TManualClock::WaitUntilSettled() {
    std::unique_lock guard(m_lock);
    if (m_changed.wait_for(guard, std::chrono::milliseconds(kSettleTimeoutMs),
                           [this] { return SettledLocked(nullptr); }))
        return;
    std::string busy;
    SettledLocked(&busy);
    throw EClockNotSettled("The program on the manual clock did not settle within 10 s; busy: " +
                           busy);
}

// With the time at 1000000 and sleepers due at 1000050 and 1000020, Advance(100) sets 1000100 and
// releases the one due at 1000020 first. Both threads then read 1000100, not their own deadlines.
void TManualClock::Advance(int64_t milliseconds) {
    WaitUntilSettled();
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(m_lock);
        m_now += milliseconds;
        // Copied so that the callbacks run without the lock, which the clock's own methods take
        // and which cannot be locked twice.
        for (auto& entry : m_listeners) listeners.push_back(entry.second);
    }
    for (auto& listener : listeners) listener();
    // A listener may have woken a thread: it must be done before the due sleepers run, or
    // Advance would return while it still works.
    if (!listeners.empty()) WaitUntilSettled();
    std::vector<uint64_t> released; // a sleeper runs at most once per Advance
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            TClockSleeper* next = nullptr;
            int64_t nextDeadline = 0;
            for (TClockSleeper* sleeper : m_sleepers) {
                std::lock_guard sleeping(sleeper->m_lock);
                // Without the serial check a thread that calls Sleep(0) in a loop would be due
                // again at m_now each time, and Advance would never return.
                if (!sleeper->m_waiting || sleeper->m_released || sleeper->m_deadline > m_now ||
                    std::find(released.begin(), released.end(), sleeper->m_serial) != released.end())
                    continue;
                // On equal deadlines the sleeper attached first wins, which keeps the order
                // repeatable.
                if (next && sleeper->m_deadline >= nextDeadline) continue;
                next = sleeper;
                nextDeadline = sleeper->m_deadline;
            }
            if (!next) break;
            std::lock_guard sleeping(next->m_lock);
            next->m_released = true;
            next->m_event.notify_all();
            released.push_back(next->m_serial);
        }
        WaitUntilSettled();
    }
}

void TManualClock::AddAdvanceListener(void* owner, std::function<void()> onAdvance) {
    std::lock_guard guard(m_lock);
    m_listeners.emplace_back(owner, std::move(onAdvance));
}

void TManualClock::RemoveAdvanceListener(void* owner) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_listeners, [owner](const auto& e) { return e.first == owner; });
}

} // namespace kestrova
