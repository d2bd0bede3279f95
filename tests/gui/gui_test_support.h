#pragma once
// What the GUI tests share: running code inside a modal loop, finding a window's children.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kestrova::test {

// Runs action once the event loop runs next (inside a modal loop started after this call).
void WhenIdle(std::function<void()> action);
// The active modal window, once there is one (waits in the event loop; nullptr after 5 s).
QWidget* WaitForModal();
// Processes events until done() or 5 s passed; answers done().
bool ProcessEventsUntil(const std::function<bool()>& done);

} // namespace kestrova::test
