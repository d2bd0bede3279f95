#pragma once
// Diagnostic texts that are not meant for the user. They are discarded unless KESTROVA_TRACE
// is set in the environment, in which case they go to standard error.

#include <string>

namespace kestrova {

void DebugTrace(const std::string& text);

} // namespace kestrova
