// The shell's window tests: Qt's offscreen platform, and a private D-Bus session daemon of this
// process's own, so that no test reaches the desktop's session bus (without dbus-daemon, a bus
// address naming a missing socket).

#include "core/core_registration.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"
#include "shell_child_process.h"
#include "support/test_files.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kestrova::test {
// The process's session bus; null when dbus-daemon is not installed.
TPrivateSessionBus* g_shellTestBus = nullptr;
} // namespace kestrova::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    using namespace kestrova::test;
    TTempFolder busFolder;
    std::unique_ptr<TPrivateSessionBus> bus;
    if (ToolAvailable("dbus-daemon")) {
        bus = std::make_unique<TPrivateSessionBus>(busFolder.Path());
        if (bus->Ready())
            g_shellTestBus = bus.get();
    }
    const std::string address =
        g_shellTestBus ? g_shellTestBus->Address() : "unix:path=" + busFolder.File("no-bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    QApplication application(argc, argv);
    kestrova::AfterApplicationCreated();
    kestrova::RegisterCoreInterfaces();
    kestrova::TQtGuiThreadPumpInstaller pump;
    const int status = RUN_ALL_TESTS();
    return status;
}
