#include "core/simple_thread.h"

#include <pthread.h>

#include <chrono>

namespace kestrova {

void SetCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string GetCurrentThreadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

TSimpleThread::TSimpleThread(std::string name, TProc proc, bool createSuspended)
    : m_name(std::move(name)), m_proc(std::move(proc)), m_lock(NewMutex()) {
    if (!createSuspended) Start();
}

TSimpleThread::~TSimpleThread() { WaitFor(); }

void TSimpleThread::Start() {
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

void TSimpleThread::Run() {
    SetCurrentThreadName(m_name);
    m_proc(*this);
}

void TSimpleThread::Terminate() {
    m_terminated.store(true, std::memory_order_release);
}

void TSimpleThread::Sleep(int milliseconds) {
    if (Terminated()) return;
    std::unique_lock guard(m_eventLock);
    m_event.wait_for(guard, std::chrono::milliseconds(milliseconds),
                     [this] { return m_signalled || Terminated(); });
    m_signalled = false;
}

void TSimpleThread::WakeUp() {
    {
        std::lock_guard guard(m_eventLock);
        m_signalled = true;
    }
    m_event.notify_all();
}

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
