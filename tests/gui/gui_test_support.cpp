#include "gui_test_support.h"

#include <QElapsedTimer>

namespace kestrova::test {

void WhenIdle(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

bool ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QWidget* WaitForModal() {
    ProcessEventsUntil([] { return QApplication::activeModalWidget() != nullptr; });
    return QApplication::activeModalWidget();
}

} // namespace kestrova::test

// The system's D-Bus library, which Qt's X11 platform loads, keeps an allocation until the
// process ends; the leak checker would call that ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Qt is not built for the thread checker: its own pool threads synchronise through atomics the
// checker cannot see, and it reported their allocations as races. Memory our code touches is
// still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\n";
}
