/*
 * Runs registered procedures in the GUI thread, either once per posted wake-up or at each tick of
 * a timer. Endpoints live in a map guarded by m_lock and are passed around by id, so each run
 * looks its endpoint up again. Procedures are called after the lock is released, which lets them
 * call back into the pump.
 */
#include "gui/qt_gui_thread_pump.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace kestrova {

TQtGuiThreadPump::TQtGuiThreadPump() : m_receiver(std::make_unique<QObject>()) {
    // Queued calls run in the thread their receiver lives in, so the receiver is moved to the
    // application's thread.
    if (QCoreApplication::instance())
        m_receiver->moveToThread(QCoreApplication::instance()->thread());
}

TQtGuiThreadPump::~TQtGuiThreadPump() {
    std::lock_guard guard(m_lock);
    for (auto& [id, endpoint] : m_endpoints)
        delete endpoint.timer;
    m_endpoints.clear();
}

TGuiEndpoint TQtGuiThreadPump::CreateEndpoint(std::function<void()> procedure) {
    std::lock_guard guard(m_lock);
    // Ids count up and are not reused, so a late wake-up cannot reach a newer endpoint.
    TGuiEndpoint id = m_next++;
    m_endpoints[id].procedure = std::make_shared<std::function<void()>>(std::move(procedure));
    return id;
}

void TQtGuiThreadPump::DestroyEndpoint(TGuiEndpoint endpoint) {
    QTimer* timer = nullptr;
    {
        std::lock_guard guard(m_lock);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end())
            return;
        timer = it->second.timer;
        m_endpoints.erase(it);
    }
    delete timer;
}

void TQtGuiThreadPump::PostWakeUp(TGuiEndpoint endpoint) {
    {
        std::lock_guard guard(m_lock);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end())
            return;
        // Counted before posting: the GUI thread could otherwise run the wake-up first, find 0 and
        // drop it.
        ++it->second.waitingWakeUps;
    }
    // Endpoints are looked up again when the wake-up runs, so one destroyed meanwhile is
    // simply not found.
    QMetaObject::invokeMethod(
        m_receiver.get(), [this, endpoint] { RunWakeUp(endpoint); }, Qt::QueuedConnection);
}

bool TQtGuiThreadPump::IsWakeUpWaiting(TGuiEndpoint endpoint) {
    std::lock_guard guard(m_lock);
    auto it = m_endpoints.find(endpoint);
    return it != m_endpoints.end() && it->second.waitingWakeUps > 0;
}

void TQtGuiThreadPump::StartTimer(TGuiEndpoint endpoint, int intervalMs) {
    std::lock_guard guard(m_lock);
    auto it = m_endpoints.find(endpoint);
    if (it == m_endpoints.end())
        return;
    // Starting again replaces the old timer, so an endpoint has one at most.
    delete it->second.timer;
    // A QTimer belongs to the thread that creates it and needs that thread's event loop to fire.
    auto* timer = new QTimer();
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [this, endpoint] { RunProcedure(endpoint); });
    timer->start();
    it->second.timer = timer;
}

void TQtGuiThreadPump::RunWakeUp(TGuiEndpoint endpoint) {
    // The shared pointer keeps the function alive even if it destroys its own endpoint while
    // running.
    std::shared_ptr<std::function<void()>> procedure;
    {
        std::lock_guard guard(m_lock);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end() || it->second.waitingWakeUps == 0)
            return;
        // Taken off before the call, so a wake-up posted by the procedure itself counts as a new
        // one.
        --it->second.waitingWakeUps;
        procedure = it->second.procedure;
    }
    (*procedure)();
}

// Timer ticks leave the count of waiting wake-ups alone.
void TQtGuiThreadPump::RunProcedure(TGuiEndpoint endpoint) {
    std::shared_ptr<std::function<void()>> procedure;
    {
        std::lock_guard guard(m_lock);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end())
            return;
        procedure = it->second.procedure;
    }
    (*procedure)();
}

TQtGuiThreadPumpInstaller::TQtGuiThreadPumpInstaller() { SetGuiThreadPump(&m_pump); }

// This body runs before m_pump is destroyed, so the hook never points to a dead pump.
TQtGuiThreadPumpInstaller::~TQtGuiThreadPumpInstaller() { SetGuiThreadPump(nullptr); }

} // namespace kestrova
