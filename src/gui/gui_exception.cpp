/*
 * Turns the exception being handled into text, writes it to standard error and, where windows are
 * visible, shows it in a modal box before returning.
 */
#include "gui/gui_exception.h"

#include "gui/application_setup.h"
#include "gui/qt_text.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <exception>
#include <iostream>

namespace kestrova {

bool IsVisiblePlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void HandleGuiException() {
    std::string text;
    try {
        // Throws the caller's current exception again to sort it by type; with none active the
        // program would terminate.
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown exception";
    }
    std::cerr << text << std::endl;
    if (IsVisiblePlatform())
        QMessageBox::critical(nullptr, ToQString(ApplicationTitle()), ToQString(text));
}

} // namespace kestrova
