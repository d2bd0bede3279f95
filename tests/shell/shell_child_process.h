/*
 * Runs a helper program as a child process and lets a test wait for what it prints and for its
 * end. The constructor forks with both pipes in place, a reader thread gathers standard output
 * into a string under a lock, and the waiting calls poll that string and the exit state from the
 * test's thread. The destructor closes the input, waits, kills if it has to, and only then joins
 * the reader. The bus object wraps one such child and sends it SIGTERM before the wrapped child's
 * own cleanup begins.
 */
#pragma once
// Child processes of the shell's tests: a program started with its own environment, its output
// collected by a reader thread, its input a pipe the test closes to ask it to end; and a private
// D-Bus session daemon on a socket in a test folder, stopped by its process id.

#include "support/wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

// Only m_text is shared with the reader thread and locked. The exit state has no lock, so Exited
// and the waits belong to one thread.
class TShellChildProcess {
public:
    // environment: "NAME=value" entries added to (or replacing those of) this process's.
    TShellChildProcess(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
        // Everything the child needs is built before the fork: only exec-safe calls after it.
        std::vector<std::string> variables = environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // The name keeps its '=', so "HOME=/x" is compared as "HOME=" and an own entry
            // "HOMEDIR=/y" does not replace it.
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : environment)
                replaced = replaced || own.compare(0, name.size(), name) == 0;
            if (!replaced)
                variables.push_back(text);
        }
        std::vector<char*> envp;
        // The pointers are taken once the vector is complete, because a later push_back could move
        // the strings they point into.
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // dup2 leaves the copies 0 and 1 open across exec, while the pipe's own descriptors
            // are O_CLOEXEC and vanish there.
            dup2(input[0], 0);
            dup2(output[1], 1);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(input[0]);
        // The reader sees the end of the output only when no write end is left open, so the parent
        // must give up its copy.
        close(output[1]);
        m_input = input[1];
        m_output = output[0];
        m_reader = std::thread([this] {
            char buffer[512];
            ssize_t n;
            while ((n = read(m_output, buffer, sizeof buffer)) > 0) {
                std::lock_guard guard(m_lock);
                m_text.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    ~TShellChildProcess() {
        CloseInput();
        if (m_pid > 0 && !m_reaped) {
            if (!WaitForExit(10000)) {
                kill(m_pid, SIGKILL);
                WaitForExit(10000);
            }
        }
        // Joined before the descriptor is closed, so that the thread never reads from a closed or
        // reused number.
        if (m_reader.joinable())
            m_reader.join();
        if (m_output >= 0)
            close(m_output);
    }
    TShellChildProcess(const TShellChildProcess&) = delete;
    TShellChildProcess& operator=(const TShellChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    std::string Output() {
        std::lock_guard guard(m_lock);
        return m_text;
    }
    bool Said(const std::string& part) { return Output().find(part) != std::string::npos; }
    bool WaitFor(const std::string& part, int timeoutMs = 20000) {
        // The child's end also stops the wait, so a program that fails early does not cost the
        // whole timeout; the result still depends on the text.
        return WaitUntil([&] { return Said(part) || Exited(); }, timeoutMs) && Said(part);
    }
    void CloseInput() {
        if (m_input >= 0) {
            close(m_input);
            m_input = -1;
        }
    }
    bool Exited() {
        // waitpid delivers an exit status once, so the first success is remembered; after it the
        // process id may belong to another process.
        if (m_reaped)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            // A child ended by a signal leaves -1, the same value as one that has not ended yet.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_reaped;
    }
    bool WaitForExit(int timeoutMs = 20000) { return WaitUntil([&] { return Exited(); }, timeoutMs); }
    int ExitStatus() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::string m_text;
    bool m_reaped = false;
    int m_status = -1;
};

// dbus-daemon --session on unix:path=<folder>/bus, for as long as the object lives.
class TPrivateSessionBus {
public:
    explicit TPrivateSessionBus(const std::string& folder)
        : m_socket(folder + "/bus"), m_daemon({"dbus-daemon", "--session", "--nofork",
                                                "--address=unix:path=" + folder + "/bus",
                                                "--print-pid"},
                                               {}) {
        // The line end shows that the daemon printed its process id; the socket file is waited for
        // separately, as clients connect through it.
        m_ready = m_daemon.WaitFor("\n", 10000) &&
                  WaitUntil([&] { return access(m_socket.c_str(), F_OK) == 0; }, 10000);
    }
    ~TPrivateSessionBus() {
        // The daemon does not end when its input closes, so without the signal m_daemon's
        // destructor would sit out its 10 seconds and then kill it.
        if (m_daemon.Pid() > 0 && !m_daemon.Exited())
            kill(m_daemon.Pid(), SIGTERM);
    }
    bool Ready() const { return m_ready; }
    std::string Address() const { return "unix:path=" + m_socket; }

private:
    std::string m_socket;
    TShellChildProcess m_daemon;
    bool m_ready = false;
};

} // namespace kestrova::test
