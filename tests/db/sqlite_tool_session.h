#pragma once
// The sqlite3 command-line tool as a long-running second process that the test feeds statements,
// for holding a lock on a database file while the program under test runs.

#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

class TSQLiteToolSession {
public:
    TSQLiteToolSession() = default;
    ~TSQLiteToolSession() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            Finish();
        }
    }
    TSQLiteToolSession(const TSQLiteToolSession&) = delete;
    TSQLiteToolSession& operator=(const TSQLiteToolSession&) = delete;

    // Starts "sqlite3 <path>" reading its commands from us; its output is discarded.
    bool Start(const std::string& path) {
        int input[2];
        if (pipe(input) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            execlp("sqlite3", "sqlite3", "-batch", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        m_input = input[1];
        return m_pid > 0;
    }

    bool Send(const std::string& line) {
        std::string text = line + "\n";
        return write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Ends its input, so that it quits (an open transaction of it rolls back); its exit code.
    int Finish() {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
        int status = 0;
        if (m_pid > 0)
            waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

} // namespace kestrova::test
