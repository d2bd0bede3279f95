#pragma once
// The program's own splitter of a command-line text, with the rules of the C runtime: runs of
// characters at or below the blank separate, a double quote toggles quoting and is dropped, and
// n backslashes before a double quote give n div 2 backslashes (an odd n makes the quote a
// literal one). Backslashes before anything else stay. The program takes its own arguments
// from argv; this serves parameter texts that arrive as one string.

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The number of arguments in the text and the index-th of them ("" past the last).
int GetCommandLineParamCount(std::string_view commandLine);
std::string GetCommandLineParam(std::string_view commandLine, int index);

} // namespace kestrova
