#pragma once
// The program's main block, headless and testable: it decides the root folder from the command
// line, "LocalSettings.ini" and the executable's folder, creates the root and config folders,
// builds and initializes the product instance, configures the crash reporter, and runs the
// main-window class registered for the mode. The executable supplies the environment and the
// hooks that need the GUI.

#include "core/contracts/instance_data.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class TModuleCatalogue;
class TLocalSettings;

// The crash reporter's settings of the main category, section "Options".
struct TCrashReportSettings {
    std::string BugReportFile;          // default <root>bugreport.txt
    bool AutoSaveBugReport = false;
    bool AutoSaveBugReportIfNotSent = false;
    int FreezeTimeout = 60;             // seconds; 0 or less: no freeze detection
};

struct TStartupEnvironment {
    std::vector<std::string> Arguments; // argv: [0] is the program
    std::string ProgramFolder;          // with a trailing "/"
    // The user's data folder ($XDG_DATA_HOME or ~/.local/share).
    std::string UserDataFolder;
    const TLocalSettings* LocalSettings = nullptr;
    const TModuleCatalogue* Modules = nullptr;
    // Shows a message of the start-up to the user.
    std::function<void(const std::string&)> ShowMessage;
    // Called once the instance is initialized, with its crash-report settings.
    std::function<void(const TCrashReportSettings&, const TInstanceRef&)> ConfigureCrashReporter;
};

// What the start-up decided; the instance is released when the block ends.
struct TStartupState {
    std::string RootFolder;
    std::string Mode;
    TRef<IInstanceData> Instance;
};

// Runs the main block; answers the exit status (1 after a fatal message or when no class runs
// the mode, 0 otherwise). state, when given, keeps what was decided until the block ends.
int RunMainBlock(const TStartupEnvironment& environment, TStartupState* state = nullptr);

// The root folder when neither the command line nor the local settings name one.
std::string DefaultRootFolder(const std::string& programFolder, const std::string& userDataFolder);

TCrashReportSettings ReadCrashReportSettings(IConfiguration& config, const std::string& root);

} // namespace kestrova
