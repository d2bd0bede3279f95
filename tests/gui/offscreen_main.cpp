// The GUI tests' program: Qt's offscreen platform under a German locale, so that the reset of
// the number format is tested where it matters.

#include "core/core_registration.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace kestrova::test {
// Whether the application object put "," into C library numbers before the reset (see
// numeric_locale_test.cpp).
bool g_commaBeforeReset = false;
bool g_germanLocaleAvailable = false;
} // namespace kestrova::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    using namespace kestrova::test;
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        g_germanLocaleAvailable = true;
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    std::setlocale(LC_ALL, "C");
    QApplication application(argc, argv);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    g_commaBeforeReset = std::string(text) == "1,5";
    kestrova::AfterApplicationCreated();
    kestrova::RegisterCoreInterfaces();
    kestrova::TQtGuiThreadPumpInstaller pump;
    return RUN_ALL_TESTS();
}
