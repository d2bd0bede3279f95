#include "shell/crash_reporter.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <filesystem>

namespace kestrova::test {
namespace {

struct TCrash {
    bool signaled = false;
    std::string errors;
};

TCrash CrashChild(const std::string& reportFile, const char* autoSave, const TTempFolder& folder) {
    const std::string errors = folder.File("stderr.txt");
    // The sanitizers leave fatal signals to the program's own handler. A crash report is written
    // from the handler of a process that is already lost, with calls no signal handler may make
    // in a healthy one; the thread checker is told not to stop the child for them.
    std::string command = "env ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0 "
                          "TSAN_OPTIONS=report_signal_unsafe=0 " +
                          ShellQuote(KESTROVA_CRASH_CHILD) + " " + ShellQuote(reportFile) + " " +
                          autoSave + " 2>" + ShellQuote(errors);
    int raw = std::system(command.c_str());
    // The shell reports a child killed by a signal as 128 + the signal.
    bool signaled = WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGSEGV;
    return {signaled, ReadBytes(errors)};
}

TEST(CrashReporterTest, AReportNamesTheSignalAndTheCrashingFunction) {
    TTempFolder folder;
    const std::string report = folder.File("bugreport.txt");
    TCrash crash = CrashChild(report, "on", folder);
    EXPECT_TRUE(crash.signaled) << "the process still ends by its signal";
    const std::string text = ReadBytes(report);
    EXPECT_NE(text.find("signal 11"), std::string::npos) << text;
    EXPECT_NE(text.find("KestrovaCrashOnPurpose"), std::string::npos) << text;
    EXPECT_NE(crash.errors.find("KestrovaCrashOnPurpose"), std::string::npos) << crash.errors;
}

TEST(CrashReporterTest, WithSavingOffOnlyStderrGetsTheStack) {
    TTempFolder folder;
    const std::string report = folder.File("bugreport.txt");
    TCrash crash = CrashChild(report, "off", folder);
    EXPECT_TRUE(crash.signaled);
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_NE(crash.errors.find("KestrovaCrashOnPurpose"), std::string::npos) << crash.errors;
}

TEST(FreezeWatchdogTest, ReportsOnceWhenTheHeartbeatStopsAndNeverWhenSwitchedOff) {
    std::atomic<int> reports{0};
    {
        TFreezeWatchdog off(0, [&](int) { ++reports; });
        EXPECT_FALSE(off.Watching());
    }
    TFreezeWatchdog watchdog(1, [&](int seconds) {
        EXPECT_EQ(seconds, 1);
        ++reports;
    });
    EXPECT_TRUE(watchdog.Watching());
    for (int i = 0; i < 300 && reports == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reports, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(reports, 1) << "one report per freeze";
}

} // namespace
} // namespace kestrova::test
