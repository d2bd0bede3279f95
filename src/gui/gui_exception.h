#pragma once
// The GUI thread's exception handling: where an exception leaves a job run by a window, the
// user sees its text and the program goes on.

namespace kestrova {

// Call inside a catch block.
void HandleGuiException();

// Whether message boxes can be seen (not the "offscreen" or "minimal" platform).
bool IsVisiblePlatform();

} // namespace kestrova
