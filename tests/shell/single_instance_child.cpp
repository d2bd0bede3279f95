// A playout copy for the single-instance tests: the real playout start sequence over a real
// instance, whose main form is a small window owning the installation's name.
//   single_instance_child <root folder> <goOnlyOneInstance on|off> <multi-instance module yes|no>
// It says on its output "main form" when its main form is made, "ready" once it is shown, "raised"
// after each Raise, and the warnings of its system log; it ends when its input closes.

#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/core_registration.h"
#include "core/feature_modules.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "gui/qt_gui_thread_pump.h"
#include "shell/main_window_classes.h"
#include "shell/single_instance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

using namespace kestrova;

namespace {

void SayLine(const std::string& line) { std::cout << line << std::endl; }

void SayWarnings(const TInstanceRef& instance) {
    TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
    TReadBracket<IBaseList> read(entries.get());
    for (int32_t i = 0; i < entries->GetCount(); ++i) {
        TRef<ILogEntry> entry = entries->GetItem(i);
        if (entry->GetCategory() == lcWarning)
            SayLine("warning: " + entry->GetMessage());
    }
}

class TChildMainForm final : public QWidget {
public:
    TChildMainForm() : m_guard(this) {
        setWindowTitle(QStringLiteral("single instance child"));
        m_guard.SetOnRaised([] { SayLine("raised"); });
        // The test closes the input to end the program.
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                m_input->setEnabled(false);
                close();
            }
        });
    }
    bool OwnsName() const { return m_guard.OwnsName(); }

private:
    TSingleInstanceGuard m_guard;
    QSocketNotifier* m_input = nullptr;
};

class TChildPlayoutClass final : public TBasePlayoutMainWindowClass {
public:
    std::string GetClassID() override { return kModePlayout; }
    QWidget* CreateMainForm() override {
        SayLine("main form");
        auto* form = new TChildMainForm();
        QTimer::singleShot(0, form, [form] {
            SayWarnings(TInstanceRef(GetGuiInstance().get()));
            SayLine(form->OwnsName() ? "ready owner" : "ready");
        });
        return form;
    }
};

} // namespace

// The system's D-Bus library keeps an allocation until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    RegisterCoreInterfaces();
    TQtGuiThreadPumpInstaller pump;
    const std::string root = std::string(argv[1]) + "/";
    std::filesystem::create_directories(root + "config");
    TModuleCatalogue catalogue;
    if (std::string(argv[3]) == "yes")
        catalogue.Add<TMultiInstanceModule>();
    int status = 0;
    {
        auto instance = TInstanceData::Create<TKestrovaInstance>(root, kModePlayout, catalogue);
        instance->Initialize();
        TGlobalOptions options = instance->GetOptions();
        if (std::string(argv[2]) == "on")
            options.Include(goOnlyOneInstance);
        else
            options.Exclude(goOnlyOneInstance);
        options.Exclude(goSplashScreen);
        instance->SetOptions(options);
        TRef<TChildPlayoutClass> mode(new TChildPlayoutClass());
        try {
            mode->Run(TInstanceRef(instance.get()));
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            status = 1;
        }
        SayWarnings(TInstanceRef(instance.get()));
        instance->Finalize();
    }
    SayLine("ended");
    return status;
}
