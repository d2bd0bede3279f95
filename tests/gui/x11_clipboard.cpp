/*
 * Reads the X clipboard the way another program would: a child xclip asks for the content, a
 * thread drains its pipe, and the calling thread handles events meanwhile, since waiting in read
 * here would leave xclip without its answer.
 */
#include "x11_clipboard.h"

#include "gui_test_support.h"
#include "x11_display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace kestrova::test {

std::string X11ClipboardMissing() {
    if (!g_noDisplayReason.empty())
        return g_noDisplayReason;
    if (std::system("command -v xclip >/dev/null") != 0)
        return "xclip is missing (scripts/install-deps.sh installs it)";
    return {};
}

std::string ReadWithXclip(const std::string& target) {
    std::string command = "xclip -selection clipboard -o" +
                          (target.empty() ? std::string() : " -t " + ShellQuote(target));
    std::string output;
    // xclip asks the owner, which is this process: let it answer while xclip runs.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    int fd = fileno(pipe);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        // End of output and a read error both leave the loop, so done is set either way and the
        // event loop below can stop.
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(n));
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    reader.join();
    pclose(pipe);
    return output;
}

} // namespace kestrova::test
