// The executable: the Qt application, the locale of numbers, the GUI thread's hook and the
// translator, every library's registrations in module order, then the main block.

#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/local_settings.h"
#include "core/module_catalogue.h"
#include "core/paths.h"
#include "core/program_start.h"
#include "core/translate.h"
#include "gui/application_setup.h"
#include "gui/gettext_translator.h"
#include "gui/gui_exception.h"
#include "gui/qt_gui_thread_pump.h"
#include "gui/qt_text.h"
#include "shell/crash_reporter.h"
#include "shell/program_libraries.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <iostream>
#include <memory>

using namespace kestrova;

namespace {

// The text goes to the error stream in either case, so a start without a visible platform still
// leaves its message somewhere.
void ShowStartupMessage(const std::string& text) {
    std::cerr << text << std::endl;
    if (IsVisiblePlatform())
        QMessageBox::information(nullptr, QStringLiteral("Kestrova"), ToQString(text));
}

} // namespace

int main(int argc, char* argv[]) {
    // Comes before QApplication, so that the reporter is already in place while Qt starts.
    InstallCrashReporter();
    QApplication application(argc, argv);
    AfterApplicationCreated();
    QApplication::setApplicationName(QStringLiteral("Kestrova"));

    const std::string programFolder = GetProgramFolder();
    TLocalSettings localSettings(programFolder + kLocalSettingsFileName);
    TGettextTranslation translation(
        ChooseCatalogueFolder(localSettings.GetLocalSetting("Locale"), programFolder));
    TQtGuiThreadPumpInstaller pump;

    TModuleCatalogue catalogue;
    RegisterProgramLibraries(catalogue);

    // The watchdog and the timer live out here because the callback below captures them by
    // reference and fills them while RunMainBlock is running.
    std::unique_ptr<TFreezeWatchdog> watchdog;
    QTimer heartbeat;
    TStartupEnvironment environment;
    for (int i = 0; i < argc; ++i)
        environment.Arguments.emplace_back(argv[i]);
    environment.ProgramFolder = programFolder;
    environment.UserDataFolder = GetCommonAppDataFolder();
    // The environment takes plain pointers to the settings and the catalogue; both are locals
    // declared earlier, so they outlive it.
    environment.LocalSettings = &localSettings;
    environment.Modules = &catalogue;
    environment.ShowMessage = ShowStartupMessage;
    environment.ConfigureCrashReporter = [&](const TCrashReportSettings& settings,
                                             const TInstanceRef& instance) {
        ConfigureCrashReporter(settings);
        TRef<ILogger> logger = instance->GetLogger();
        // The lambda holds its own reference to the logger, which keeps it alive as long as the
        // watchdog may report.
        watchdog = std::make_unique<TFreezeWatchdog>(settings.FreezeTimeout, [logger](int seconds) {
            logger->SystemLog(lcError,
                              Format(_("The program has not responded for %d seconds"), seconds));
        });
        // The beat comes from a timer of the GUI thread, once a second. While that thread is
        // blocked the timer can't fire, and the missing beats are what the watchdog notices.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { watchdog->Heartbeat(); });
        heartbeat.start(1000);
    };
    int status = RunMainBlock(environment);
    // The timer stops before the watchdog goes, because its slot dereferences the pointer.
    heartbeat.stop();
    watchdog.reset();
    return status;
}
