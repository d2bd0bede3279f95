#pragma once
// The GUI thread's exception handling: where an exception leaves a job run by a window, the
// user sees its text and the program goes on.

#include "core/exceptions.h"

namespace kestrova {

// A silent stop of a user's action: whoever catches it shows nothing (a dialog that stays open).
KESTROVA_EXCEPTION(EAbort, Exception);

// Call inside a catch block.
void HandleGuiException();

// Whether message boxes can be seen (not the "offscreen" or "minimal" platform).
bool IsVisiblePlatform();

} // namespace kestrova
