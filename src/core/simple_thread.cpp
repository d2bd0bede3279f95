/*
 * Runs one procedure on a named thread. Sleeping, waking and the termination flag go through a
 * clock sleeper that the object and the running thread share. The thread's own copy of that
 * pointer lets the procedure free its thread object and still leave the clock properly afterwards.
 */
#include "core/simple_thread.h"

#include <pthread.h>

#include <chrono>

namespace kestrova {

void SetCurrentThreadName(const std::string& name) {
    // Linux refuses names of more than 15 characters instead of cutting them, so the name is
    // shortened here.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string GetCurrentThreadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

TSimpleThread::TSimpleThread(std::string name, TProc proc, bool createSuspended)
    : m_name(std::move(name)), m_proc(std::move(proc)), m_lock(NewMutex()),
      m_sleeper(std::make_shared<TClockSleeper>(m_name)) {
    if (!createSuspended) Start();
}

TSimpleThread::~TSimpleThread() { WaitFor(); }

void TSimpleThread::Start() {
    if (m_thread.joinable()) return;
    // Attached before the thread is created, so the clock is not left unaware of a thread already
    // running.
    m_sleeper->Attach();
    m_thread = std::thread([this, sleeper = m_sleeper] {
        Run();
        sleeper->Detach(); // this object may be gone: the procedure may have freed it
    });
}

void TSimpleThread::Run() {
    SetCurrentThreadName(m_name);
    m_proc(*this);
}

void TSimpleThread::Terminate() { m_sleeper->Terminate(); }

void TSimpleThread::Sleep(int milliseconds) {
    if (Terminated()) return;
    m_sleeper->Sleep(milliseconds);
}

void TSimpleThread::WakeUp() { m_sleeper->WakeUp(); }

void TSimpleThread::WaitFor() {
    Terminate();
    WakeUp();
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // freed from its own procedure: it ends by itself
    else
        m_thread.join();
}

} // namespace kestrova
