#pragma once
// TSimpleThread: a named worker thread that runs one procedure once; the procedure loops by
// itself, checks Terminated() at the top of every pass and calls Sleep() when idle.

#include "core/mutex.h"

#include <atomic>
#include <condition_variable>
#include <functional>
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
    void Terminate();
    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }
    // Waits at most milliseconds for WakeUp (returns early when woken or terminated).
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
    std::atomic<bool> m_terminated{false};
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_signalled = false;
    TThreadPriority m_priority = TThreadPriority::tpNormal;
    std::thread m_thread;
};

// Names the calling thread (cut to 15 characters by the kernel).
void SetCurrentThreadName(const std::string& name);
std::string GetCurrentThreadName();

} // namespace kestrova
