#pragma once
// Arguments of a command-line text by position, split by SplitCommandLine (core/process.h).
// The program takes its own arguments from argv; these serve parameter texts that arrive as
// one string.

#include "core/process.h"

#include <string>
#include <string_view>

namespace kestrova {

// The number of arguments in the text and the index-th of them ("" past the last).
int GetCommandLineParamCount(std::string_view commandLine);
std::string GetCommandLineParam(std::string_view commandLine, int index);

} // namespace kestrova
