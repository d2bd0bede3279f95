#pragma once
// TSimpleThread: a named worker thread that runs one procedure once; the procedure loops by
// itself, checks Terminated() at the top of every pass and calls Sleep() when idle. The thread
// runs on the process's clock from Start() to the end of its procedure: Sleep() waits clock time,
// and a manual clock counts the thread as busy whenever it is not sleeping.

#include "core/clock.h"
#include "core/mutex.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TSimpleThread {
public:
    using TProc = std::function<void(TSimpleThread&)>;

    // The thread starts at once unless createSuspended; Start() starts a suspended one.
    TSimpleThread(std::string name, TProc proc, bool createSuspended = false);
    // Terminates, wakes the thread and waits until its procedure has returned.
    ~TSimpleThread();
    TSimpleThread(const TSimpleThread&) = delete;
    TSimpleThread& operator=(const TSimpleThread&) = delete;

    void Start();
    // Asks the procedure to end and ends a sleep of it.
    void Terminate();
    bool Terminated() const { return m_sleeper->Terminated(); }
    // Waits at most milliseconds of clock time for WakeUp (returns early when woken or
    // terminated).
    void Sleep(int milliseconds);
    void WakeUp();
    // Terminates and waits for the procedure; safe to call twice, not from the thread itself.
    void WaitFor();
    // Lets the thread run on by itself: for a procedure that frees its own thread object.
    void Detach() {
        Terminate();
        if (m_thread.joinable()) m_thread.detach();
    }

    // The full name (the kernel keeps only the first 15 characters).
    const std::string& Name() const { return m_name; }
    std::thread::id ThreadID() const { return m_thread.get_id(); }
    IMutex& Lock() { return *m_lock; }
    void SetPriority(TThreadPriority priority) { m_priority = priority; }

private:
    void Run();

    std::string m_name;
    TProc m_proc;
    TRef<IMutex> m_lock;
    // Shared with the running thread, which detaches it from the clock when the procedure has
    // returned, also when the procedure freed this object.
    std::shared_ptr<TClockSleeper> m_sleeper;
    TThreadPriority m_priority = TThreadPriority::tpNormal;
    std::thread m_thread;
};

// Names the calling thread (cut to 15 characters by the kernel).
void SetCurrentThreadName(const std::string& name);
std::string GetCurrentThreadName();

} // namespace kestrova
