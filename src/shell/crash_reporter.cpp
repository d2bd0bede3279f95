/*
 * Prints stack traces for two cases, a fatal signal and a report asked for while the program runs,
 * and watches a heartbeat for freezes. InstallCrashReporter sets up the handler;
 * ConfigureCrashReporter later fills the file name and the save switch, globals which the handler
 * reads. WriteBugReport uses the same file name but raises on failure. TFreezeWatchdog stands
 * apart, with its own thread comparing the last beat with the clock.
 */
#include "shell/crash_reporter.h"

#include "core/bug_report.h"
#include "core/clock.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <backward.hpp>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace kestrova {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Resolving source lines from the debug information runs deep on the signal stack; 64 KiB
// overflowed there and a second fault ended the report after its first frames.
constexpr size_t kAlternateStackSize = size_t(4) << 20;

// Read in the signal handler, so kept in plain storage.
char g_reportFile[4096] = {};
std::atomic<bool> g_saveReport{false};

void PrintReport(FILE* out, int signal, void* address, void* context) {
    std::fprintf(out, "Kestrova crashed: signal %d (%s)\n", signal, strsignal(signal));
    backward::StackTrace trace;
    auto* uctx = static_cast<ucontext_t*>(context);
    void* at = address;
#if defined(__x86_64__)
    // On x86-64 the trace starts at the interrupted instruction, because the address given with a
    // bad memory access is that of the data and not of the code.
    if (uctx)
        at = reinterpret_cast<void*>(uctx->uc_mcontext.gregs[REG_RIP]);
#endif
    if (at)
        trace.load_from(at, 64, uctx, address);
    else
        trace.load_here(64, uctx, address);
    backward::Printer printer;
    printer.address = true;
    printer.print(trace, out);
    std::fflush(out);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    PrintReport(stderr, signal, info ? info->si_addr : nullptr, context);
    if (g_saveReport.load() && g_reportFile[0]) {
        if (FILE* file = std::fopen(g_reportFile, "w")) {
            PrintReport(file, signal, info ? info->si_addr : nullptr, context);
            std::fclose(file);
        }
    }
    // The default action ends the process as the signal would have.
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one takes effect when the
    // handler returns.
    std::raise(signal);
}

} // namespace

void InstallCrashReporter() {
    // Static, because the system keeps using this memory as the handler's stack after the function
    // has returned.
    static std::vector<char> alternateStack(kAlternateStackSize);
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

void ConfigureCrashReporter(const TCrashReportSettings& settings) {
    std::snprintf(g_reportFile, sizeof g_reportFile, "%s", settings.BugReportFile.c_str());
    // Set after the file name, so on the first call a handler that sees the switch finds the
    // complete name.
    g_saveReport = settings.AutoSaveBugReport || settings.AutoSaveBugReportIfNotSent;
    const std::string file = settings.BugReportFile;
    SetBugReportWriter([file] { return WriteBugReport(file); });
}

std::string WriteBugReport(const std::string& defaultFile) {
    const std::string file = g_reportFile[0] ? std::string(g_reportFile) : defaultFile;
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        throw Exception(Format(_("Cannot write the bug report %s: %s"), file, std::strerror(errno)));
    const std::time_t now = std::time(nullptr);
    char when[64] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    std::fprintf(out, "Kestrova bug report, %s\n", when);
    backward::StackTrace trace;
    trace.load_here(64);
    backward::Printer printer;
    printer.address = true;
    printer.print(trace, out);
    std::fclose(out);
    return file;
}

TFreezeWatchdog::TFreezeWatchdog(int timeoutSeconds, TReport report)
    : m_timeoutSeconds(timeoutSeconds), m_report(std::move(report)),
      m_lastBeat(TickCount64()) {
    if (m_timeoutSeconds > 0)
        m_thread = std::thread([this] { Watch(); });
}

TFreezeWatchdog::~TFreezeWatchdog() {
    {
        // Under the lock the flag cannot change between the check in Watch and its wait; the
        // notification would be lost there and the join would last up to a second longer.
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TFreezeWatchdog::Heartbeat() { m_lastBeat = TickCount64(); }

void TFreezeWatchdog::Watch() {
    const int64_t timeoutMs = int64_t(m_timeoutSeconds) * 1000;
    bool reported = false;
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(timeoutMs, 1000)));
        if (m_stop)
            break;
        // The check runs about once a second: with a timeout of 5 seconds, a freeze is reported
        // roughly 5 to 6 seconds after the last beat.
        const bool frozen = TickCount64() - m_lastBeat.load() >= timeoutMs;
        if (frozen && !reported)
            m_report(m_timeoutSeconds);
        // A beat that comes back clears this, so the next freeze is reported again.
        reported = frozen;
    }
}

} // namespace kestrova
