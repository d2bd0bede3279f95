/*
 * Both functions split the whole text afresh on every call, keeping nothing between them.
 */
#include "core/command_line.h"

namespace kestrova {

int GetCommandLineParamCount(std::string_view commandLine) {
    return static_cast<int>(SplitCommandLine(commandLine).size());
}

std::string GetCommandLineParam(std::string_view commandLine, int index) {
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    // A negative index gets the same empty text.
    if (index < 0 || index >= static_cast<int>(arguments.size()))
        return {};
    return arguments[static_cast<size_t>(index)];
}

} // namespace kestrova
