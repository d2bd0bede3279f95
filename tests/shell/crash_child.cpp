// Crashes on purpose under the crash reporter: crash_child <report file> <AutoSaveBugReport on|off>.

#include "shell/crash_reporter.h"

#include <string>

namespace {

int* volatile g_nowhere = nullptr;

// The sanitizers would end the process at the store themselves; the store must reach the
// signal handler.
__attribute__((noinline, no_sanitize("address", "undefined"))) void KestrovaCrashOnPurpose() {
    *g_nowhere = 42;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    kestrova::InstallCrashReporter();
    kestrova::TCrashReportSettings settings;
    settings.BugReportFile = argv[1];
    settings.AutoSaveBugReport = std::string(argv[2]) == "on";
    kestrova::ConfigureCrashReporter(settings);
    KestrovaCrashOnPurpose();
    return 0;
}
