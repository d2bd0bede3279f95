/*
 * Starts programs without a shell and reads or sets a few properties of the process and machine. A
 * start request first decides between program and document, then splits the parameter text, and
 * ends in Spawn, which leaves a detached thread waiting for the child. The priority functions
 * translate between a small index and Linux nice values through one shared table.
 */
#include "core/process.h"

#include "core/debug_trace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrova {

namespace {

// The position is the public index, so the loop bound 6 and the range check 0 to 5 below must
// change along with this table.
constexpr int kNiceValues[] = {-20, -10, -5, 0, 5, 19};

// A program named by a path must be an executable file; other paths are documents.
bool IsExecutablePath(const std::string& program) {
    if (program.find('/') == std::string::npos)
        return true; // found through PATH
    struct stat st {};
    // The regular-file test matters because folders usually carry the execute bit too; without it
    // a folder would be spawned instead of going to xdg-open.
    return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(program.c_str(), X_OK) == 0;
}

bool Spawn(const std::vector<std::string>& arguments) {
    // The pointers refer to the strings in arguments, which must stay unchanged until the spawn
    // call returns. The list needs at least one entry, the program, and argv must end with a null
    // pointer.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value and not errno, hence strerror(error) below.
    int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        DebugTrace("Cannot start " + arguments[0] + ": " + std::strerror(error));
        return false;
    }
    // A finished child stays a zombie until someone waits for it. The thread copies pid because
    // Spawn returns at once; it retries when a signal interrupts the wait and drops the exit
    // status.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// Every character at or below the blank separates arguments, control characters included.
bool IsArgumentSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsArgumentSeparator(text[i]))
            ++i;
        if (i >= text.size())
            return arguments;
        std::string argument;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\\') {
                // Counts the whole run first, since its meaning depends on what follows. In C:\dir
                // the backslash stays; \" gives a plain quote; \\" gives one backslash and then a
                // delimiter. Where i is stepped back, the loop's own ++i lands on the character
                // after the run.
                size_t backslashes = 0;
                while (i < text.size() && text[i] == '\\')
                    ++backslashes, ++i;
                if (i < text.size() && text[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote delimits;
                    // 2n+1: n backslashes and a literal quote.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1)
                        argument += '"';
                    else
                        --i; // handle the quote as a delimiter in the next round
                } else {
                    argument.append(backslashes, '\\');
                    --i;
                }
            } else if (c == '"') {
                // So "a""b" becomes a"b, and the text stays quoted after the pair.
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    argument += '"'; // "" inside quotes is a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && IsArgumentSeparator(c)) {
                break;
            } else {
                argument += c;
            }
        }
        // Reached even when nothing was collected, so a lone "" yields an empty argument.
        arguments.push_back(std::move(argument));
    }
}

bool ShellExecuteProgram(const std::string& program, std::string_view parameters) {
    // For a document the parameters are not passed on.
    if (!IsExecutablePath(program))
        return Spawn({"xdg-open", program});
    std::vector<std::string> arguments{program};
    for (auto& a : SplitCommandLine(parameters))
        arguments.push_back(std::move(a));
    return Spawn(arguments);
}

bool ShellExecuteProgramHidden(const std::string& program, std::string_view parameters) {
    return ShellExecuteProgram(program, parameters);
}

int GetProcessPriority() {
    errno = 0;
    // A result of -1 can mean nice -1 or a failure; neither is in the table, so both give 3.
    int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    for (int i = 0; i < 6; ++i)
        if (kNiceValues[i] == nice)
            return i;
    return 3;
}

bool SetProcessPriority(int index) {
    if (index < 0 || index > 5)
        return false;
    const int nice = kNiceValues[index];
    // Linux keeps a nice value per thread: the main thread first, so a refusal changes nothing.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()), nice) != 0)
        return false;
    // With ec, a task folder that cannot be opened gives an empty loop instead of an exception.
    // Refusals for the other threads are not reported: true means that the main thread took the
    // value.
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        auto tid = static_cast<id_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        if (tid != static_cast<id_t>(::getpid()))
            ::setpriority(PRIO_PROCESS, tid, nice);
    }
    return true;
}

std::string GetComputerNameText() {
    // One byte is held back because a cut-off name need not be terminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string text(name);
    return text.substr(0, text.find('.'));
}

uint64_t GetAvailablePhysicalMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    uint64_t value = 0;
    // Reads name, number and unit per round: "MemAvailable: 2048 kB" gives 2097152 bytes. A failed
    // read ends the loop with 0.
    while (meminfo >> key >> value >> unit)
        if (key == "MemAvailable:")
            return value * 1024;
    return 0;
}

std::string GetACPEncodingName() {
    return "UTF8";
}

} // namespace kestrova
