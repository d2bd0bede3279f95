#pragma once
// Finding a program's top-level window on an X display with xwininfo, a tool nobody here wrote.

#include "support/test_files.h"

#include <sstream>
#include <string>

namespace kestrova::test {

// The X window ID of the viewable top-level window with that caption, or empty.
inline std::string MappedXWindow(const std::string& display, const std::string& caption) {
    const TToolResult tree = RunTool("xwininfo -root -tree -display " + display + " 2>/dev/null");
    // Lines read "     0x200010 \"<caption>\": (...)".
    std::istringstream lines(tree.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t quoted = line.find(" \"" + caption + "\":");
        if (quoted == std::string::npos)
            continue;
        std::istringstream words(line.substr(0, quoted));
        std::string id;
        words >> id;
        const TToolResult info =
            RunTool("xwininfo -id " + id + " -display " + display + " 2>/dev/null");
        if (info.output.find("Map State: IsViewable") != std::string::npos)
            return id;
    }
    return {};
}

} // namespace kestrova::test
