/*
 * Runs the program from command line to exit status. It settles the root folder, creates it and
 * its config folder, builds and initializes the instance, configures the crash reporter, and then
 * hands control to the main window class whose ID equals the mode. Each stage needs the one
 * before: the configuration can be read only once the instance is initialized, and an unset mode
 * is chosen from that configuration. Progress is kept in a TStartupState, the caller's own if one
 * is passed.
 */
#include "core/program_start.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/main_window_class.h"
#include "core/format.h"
#include "core/kestrova_instance.h"
#include "core/local_settings.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/version.h"

#include <filesystem>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

struct TArguments {
    std::string RootFolder;
    std::string Mode;
};

// Every argument but the last is tried as a switch taking the next one as its value.
TArguments ParseArguments(const std::vector<std::string>& arguments) {
    TArguments parsed;
    // Starts at 1 to skip the program name. The index does not jump over a value, so a value is
    // tried as a switch too, and of a repeated switch the last one counts. A relative root folder
    // is resolved against the current directory.
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-rootfolder")
            parsed.RootFolder = fs::absolute(arguments[i + 1]).lexically_normal().string();
        else if (arguments[i] == "-mode")
            parsed.Mode = arguments[i + 1];
    }
    return parsed;
}

bool CreateFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Asks for the result instead of using what create_directories returns, which is false for a
    // folder that already exists.
    return fs::is_directory(folder, ec);
}

TRef<IMainWindowClass> FindMainWindowClass(IInstanceData& instance, const std::string& mode) {
    TRef<IMainWindowClass> found;
    for (const TRef<IFactoryClass>& factoryClass :
         instance.GetFactory()->GetClasses(kMainWindowClassCategory)) {
        auto* mainWindowClass = dynamic_cast<IMainWindowClass*>(factoryClass.get());
        if (mainWindowClass && mainWindowClass->GetClassID() == mode)
            found = TRef<IMainWindowClass>(mainWindowClass); // the last one wins
    }
    return found;
}

// Only the exact text "on" counts; "ON" or "1" reads as off.
bool ReadSwitch(IConfiguration& config, const char* key) {
    return config.ReadString(ccMain, "Options", key, "off") == "on";
}

} // namespace

std::string DefaultRootFolder(const std::string& programFolder,
                              const std::string& userDataFolder) {
    std::error_code ec;
    // "config" is appended without a separator, so programFolder must end with one. An existing
    // config folder there keeps the data beside the program.
    if (!programFolder.empty() && fs::is_directory(programFolder + "config", ec))
        return programFolder;
    // An all-users data folder needs root here, so each user keeps the data in their own.
    return IncludeTrailingPathDelimiter(userDataFolder) + "Kestrova/" +
           GetFileVersionText(false, false);
}

// root must end with a separator, because the default report path is plain concatenation.
TCrashReportSettings ReadCrashReportSettings(IConfiguration& config, const std::string& root) {
    TCrashReportSettings settings;
    settings.BugReportFile =
        config.ReadString(ccMain, "Options", "BugReportFile", root + "bugreport.txt");
    settings.AutoSaveBugReport = ReadSwitch(config, "AutoSaveBugReport");
    settings.AutoSaveBugReportIfNotSent = ReadSwitch(config, "AutoSaveBugReportIfNotSent");
    settings.FreezeTimeout = config.ReadInteger(ccMain, "Options", "FreezeTimeout", 60);
    return settings;
}

int RunMainBlock(const TStartupEnvironment& environment, TStartupState* state) {
    TStartupState localState;
    TStartupState& s = state ? *state : localState;
    auto show = [&](const std::string& text) {
        if (environment.ShowMessage)
            environment.ShowMessage(text);
    };

    TArguments arguments = ParseArguments(environment.Arguments);
    s.RootFolder = arguments.RootFolder;
    s.Mode = arguments.Mode;
    // The command line comes first, then the stored "Root" setting, then the default folder.
    if (s.RootFolder.empty() && environment.LocalSettings)
        s.RootFolder = environment.LocalSettings->GetLocalSetting("Root");
    if (s.RootFolder.empty())
        s.RootFolder = DefaultRootFolder(environment.ProgramFolder, environment.UserDataFolder);
    // Done before anything is appended: "/data" becomes "/data/", and the config folder
    // "/data/config".
    s.RootFolder = IncludeTrailingPathDelimiter(s.RootFolder);
    if (!CreateFolder(s.RootFolder)) {
        show(Format(_("Fatal: Unable to create root folder %s"), s.RootFolder));
        return 1;
    }
    const std::string configFolder = s.RootFolder + "config";
    if (!CreateFolder(configFolder)) {
        show(Format(_("Fatal: Unable to create config folder %s"), configFolder));
        return 1;
    }

    // Declared outside the try so that the handler can finalize an instance that was created but
    // failed to initialize. If Create itself threw, the reference is still null and there is
    // nothing to finalize.
    TRef<TKestrovaInstance> instance;
    try {
        instance = TInstanceData::Create<TKestrovaInstance>(s.RootFolder, s.Mode,
                                                            *environment.Modules);
        instance->Initialize();
    } catch (const std::exception& e) {
        if (instance)
            instance->Finalize();
        show(Format(_("Error creating Kestrova instance: %s"), e.what()));
        return 1;
    }
    s.Instance = TRef<IInstanceData>(instance.get());

    if (environment.ConfigureCrashReporter)
        environment.ConfigureCrashReporter(
            ReadCrashReportSettings(*instance->GetConfig(), s.RootFolder), s.Instance);

    // The instance was created with the mode still empty in this case; the choice is stored in
    // s.Mode and used for the lookup below.
    if (s.Mode.empty())
        s.Mode = instance->GetConfig()->ConfigExists("layout") ? "layout" : "playout";

    int status = 0;
    TRef<IMainWindowClass> mainWindowClass = FindMainWindowClass(*instance, s.Mode);
    try {
        if (mainWindowClass) {
            mainWindowClass->Run(s.Instance);
        } else {
            show(Format(_("Mode \"%s\" is not available in this version or edition."), s.Mode));
            status = 1;
        }
    } catch (...) {
        // Same order as on the normal path: the window class is released before Finalize, and the
        // caller's state gives up the instance only afterwards. Unlike a creation error, an
        // exception from Run is passed on to the caller once this is done.
        mainWindowClass.Reset();
        instance->Finalize();
        s.Instance.Reset();
        throw;
    }
    mainWindowClass.Reset();
    instance->Finalize();
    s.Instance.Reset();
    return status;
}

} // namespace kestrova
