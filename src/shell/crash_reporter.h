#pragma once
// The crash reporter: the stack of a fatal signal goes to stderr and, when the settings ask to
// save reports, to the report file (nothing is ever sent anywhere). A watchdog logs an error when
// the GUI thread's heartbeat stops for the freeze time.

#include "core/program_start.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova {

// Installs the handlers of the fatal signals; until Configure, reports go to stderr only.
void InstallCrashReporter();
// The settings of the running instance; also makes WriteBugReport the program's bug report
// writer (core/bug_report.h).
void ConfigureCrashReporter(const TCrashReportSettings& settings);
// Writes a report of the running program (when, and the calling thread's stack) to the report
// file of the settings, or to defaultFile before any are known; answers the file written.
// Raises when the file cannot be written.
std::string WriteBugReport(const std::string& defaultFile);

// Watches a heartbeat from another thread and reports once per freeze.
class TFreezeWatchdog {
public:
    using TReport = std::function<void(int seconds)>;
    // A timeout of 0 or less watches nothing.
    TFreezeWatchdog(int timeoutSeconds, TReport report);
    ~TFreezeWatchdog();
    TFreezeWatchdog(const TFreezeWatchdog&) = delete;
    TFreezeWatchdog& operator=(const TFreezeWatchdog&) = delete;

    // Any thread (the GUI thread's timer): the watched thread still runs.
    void Heartbeat();
    bool Watching() const { return m_thread.joinable(); }

private:
    void Watch();

    const int m_timeoutSeconds;
    TReport m_report;
    std::atomic<int64_t> m_lastBeat;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kestrova
