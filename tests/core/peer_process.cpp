/*
 * Runs helper programs as child processes and reads their printed lines, and writes and checks
 * files with a known byte pattern. Start connects the child's standard output to a pipe, ReadLine
 * takes lines from it through a buffer, and Stop ends the child and closes the pipe. A process ID
 * or descriptor of -1 means there is none, so the destructor can call Stop again without effect.
 */
#include "peer_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrova::test {

bool ProgramExists(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// For tests/core/data the two parent steps give tests/core and then tests, so the result is
// tests/peers.
std::string PeerScriptFolder() {
    // KESTROVA_TEST_DATA_DIR is tests/<folder>/data, which need not exist.
    return (std::filesystem::path(KESTROVA_TEST_DATA_DIR).parent_path().parent_path() / "peers").string();
}

bool PythonHasModule(const std::string& module) {
    if (!ProgramExists("/usr/bin/python3")) return false;
    TPeerProcess python;
    if (!python.Start({"/usr/bin/python3", "-c", "import " + module + "; print('ok')"})) return false;
    // A failed import writes its traceback to the discarded standard error and ends the output, so
    // ReadLine returns an empty string.
    return python.ReadLine() == "ok";
}

bool TPeerProcess::Start(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child except for the copy made as its standard output.
    // With the parent's write end closed as well, the child's exit ends the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int result = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (result != 0) {
        ::close(pipeFds[0]);
        // A failed posix_spawn leaves the ID unspecified, and Stop must not signal such a number.
        m_pid = -1;
        return false;
    }
    m_output = pipeFds[0];
    return true;
}

std::string TPeerProcess::ReadLine(int timeoutMs) {
    for (;;) {
        size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        pollfd p{m_output, POLLIN, 0};
        if (m_output < 0 || ::poll(&p, 1, timeoutMs) <= 0) return {};
        char chunk[512];
        ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got <= 0) return {};
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

void TPeerProcess::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_output >= 0) ::close(m_output);
    m_output = -1;
}

void WriteStaircaseFile(const std::string& fileName, int64_t size) {
    std::string data(static_cast<size_t>(size), '\0');
    for (int64_t n = 0; n < size; ++n) data[static_cast<size_t>(n)] = static_cast<char>(n % 251);
    std::ofstream(fileName, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

// The offset is the file position of data[0]: at offset 500 the bytes must be 249, 250, 0, 1. The
// unsigned cast matters because values above 127 would be negative in a signed char.
bool IsStaircase(const char* data, int64_t offset, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(data[i]) != (offset + i) % 251) return false;
    return true;
}

} // namespace kestrova::test
