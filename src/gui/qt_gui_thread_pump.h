#pragma once
// The Qt side of the core's GUI-thread hook: a wake-up is a queued invocation on an object that
// lives in the GUI thread, the polling timer a QTimer. Installed by the program before the first
// GUI-thread queue exists.

#include "core/gui_thread_pump.h"

#include <map>
#include <memory>
#include <mutex>

class QObject;
class QTimer;

namespace kestrova {

class TQtGuiThreadPump final : public IGuiThreadPump {
public:
    // GUI thread, after the application object exists.
    TQtGuiThreadPump();
    ~TQtGuiThreadPump() override;

    TGuiEndpoint CreateEndpoint(std::function<void()> procedure) override;
    void DestroyEndpoint(TGuiEndpoint endpoint) override;
    void PostWakeUp(TGuiEndpoint endpoint) override;
    bool IsWakeUpWaiting(TGuiEndpoint endpoint) override;
    void StartTimer(TGuiEndpoint endpoint, int intervalMs) override;

private:
    struct TEndpoint {
        std::shared_ptr<std::function<void()>> procedure;
        int waitingWakeUps = 0;
        QTimer* timer = nullptr;
    };
    // GUI thread: what a queued wake-up runs.
    void RunWakeUp(TGuiEndpoint endpoint);
    void RunProcedure(TGuiEndpoint endpoint);

    std::unique_ptr<QObject> m_receiver; // lives in the GUI thread
    std::mutex m_lock;
    TGuiEndpoint m_next = 1;
    std::map<TGuiEndpoint, TEndpoint> m_endpoints;
};

// Installs a pump for the application's GUI thread for the life of the object.
class TQtGuiThreadPumpInstaller {
public:
    TQtGuiThreadPumpInstaller();
    ~TQtGuiThreadPumpInstaller();
    TQtGuiThreadPump& Pump() { return m_pump; }

private:
    TQtGuiThreadPump m_pump;
};

} // namespace kestrova
