#include "core/command_line.h"

namespace kestrova {

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsSeparator(text[i]))
            ++i;
        if (i >= text.size())
            break;
        std::string argument;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsSeparator(text[i]))) {
            if (text[i] == '\\') {
                size_t run = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < text.size() && text[i] == '"') {
                    argument.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(run, '\\');
                }
            } else if (text[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                argument += text[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

int GetCommandLineParamCount(std::string_view commandLine) {
    return static_cast<int>(SplitCommandLine(commandLine).size());
}

std::string GetCommandLineParam(std::string_view commandLine, int index) {
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (index < 0 || index >= static_cast<int>(arguments.size()))
        return {};
    return arguments[static_cast<size_t>(index)];
}

} // namespace kestrova
