#pragma once
// The core's hook into the GUI thread. The core never includes Qt: the GUI layer installs a
// pump that runs callbacks in its main thread; headless processes and tests use the manual pump.
//
// A GUI-thread queue owns an "endpoint" at the pump (in place of a hidden window): wake-ups
// posted to it run its procedure once each in the GUI thread, a timer runs it at an interval,
// and the procedure may ask whether another wake-up is still waiting for it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kestrova {

using TGuiEndpoint = uint32_t;

class IGuiThreadPump {
public:
    virtual ~IGuiThreadPump() = default;
    // GUI thread: registers the procedure that wake-ups and timer ticks run.
    virtual TGuiEndpoint CreateEndpoint(std::function<void()> procedure) = 0;
    // GUI thread: drops the endpoint with its waiting wake-ups and its timer.
    virtual void DestroyEndpoint(TGuiEndpoint endpoint) = 0;
    // Any thread: one more run of the procedure later in the GUI thread.
    virtual void PostWakeUp(TGuiEndpoint endpoint) = 0;
    // GUI thread: whether a posted wake-up for the endpoint has not run yet.
    virtual bool IsWakeUpWaiting(TGuiEndpoint endpoint) = 0;
    // GUI thread: runs the procedure every intervalMs until the endpoint is destroyed.
    virtual void StartTimer(TGuiEndpoint endpoint, int intervalMs) = 0;
};

// The pump for headless processes and tests: nothing runs until the owner pumps.
class TManualGuiThreadPump final : public IGuiThreadPump {
public:
    TGuiEndpoint CreateEndpoint(std::function<void()> procedure) override;
    void DestroyEndpoint(TGuiEndpoint endpoint) override;
    void PostWakeUp(TGuiEndpoint endpoint) override;
    bool IsWakeUpWaiting(TGuiEndpoint endpoint) override;
    void StartTimer(TGuiEndpoint endpoint, int intervalMs) override;

    // Runs waiting wake-ups one at a time, in posting order, until none is left; returns how
    // many ran. Wake-ups posted meanwhile run too.
    int ProcessWakeUps();
    // Runs the procedure of every endpoint whose timer is due by the injectable clock.
    int ProcessTimers();
    // Forgets every waiting wake-up (as if the window messages were lost).
    void DiscardWakeUps();
    size_t WaitingWakeUps();

private:
    struct TEndpoint {
        std::shared_ptr<std::function<void()>> procedure;
        int intervalMs = 0;
        int64_t nextTick = 0;
    };
    std::mutex m_lock;
    TGuiEndpoint m_next = 1;
    std::map<TGuiEndpoint, TEndpoint> m_endpoints;
    std::deque<TGuiEndpoint> m_wakeUps;
};

// The pump of the GUI thread (a manual pump until the GUI layer installs its own).
IGuiThreadPump& GetGuiThreadPump();
// Installs pump (not owned); nullptr goes back to the process's manual pump.
void SetGuiThreadPump(IGuiThreadPump* pump);
TManualGuiThreadPump& GetManualGuiThreadPump();

} // namespace kestrova
