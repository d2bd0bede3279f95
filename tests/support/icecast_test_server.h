#pragma once
// The tests' private Icecast server (tests/peers/icecast_server.sh) on 127.0.0.1 and a free port
// (Shoutcast sources on the port above it, to the mount "/shout"). TIcecastTestServer::Instance()
// starts it once per test program with passwords drawn for this run; a GoogleTest environment
// stops it at the end. Kill and Restart take it away and bring it back on the same port.

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR must name tests/peers"
#endif

extern "C" char** environ;

namespace kestrova::test {

class TIcecastTestServer {
public:
    static TIcecastTestServer& Instance() {
        static TIcecastTestServer server;
        return server;
    }
    // Starts the server once; false (the reason in Error()) when it cannot start.
    bool Start() {
        if (m_started) return true;
        if (m_tried) return false;
        m_tried = true;
        m_sourcePassword = NewPassword();
        m_adminPassword = NewPassword();
        m_dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kestrova_icecast_" +
                std::to_string(getpid());
        m_started = Launch();
        return m_started;
    }
    void Stop() {
        if (m_watches.empty()) return;
        const std::string command = "bash '" KESTROVA_PEERS_DIR "/icecast_server.sh' stop '" + m_dir + "' > /dev/null 2>&1";
        [[maybe_unused]] const int result = std::system(command.c_str());
        for (int watch : m_watches) close(watch);
        m_watches.clear();
        m_started = false;
        m_pid = -1;
    }
    // Ends the server with SIGKILL, as a crash would, and waits until it is gone.
    bool Kill() {
        if (m_pid <= 0) return false;
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (exited < 0 || kill(m_pid, SIGKILL) != 0) {
            if (exited >= 0) close(exited);
            return false;
        }
        pollfd wait{exited, POLLIN, 0};
        const int ready = poll(&wait, 1, 10000);
        close(exited);
        return ready == 1;
    }
    // Starts it again on the same port and configuration; returns once it answers.
    bool Restart() { return Launch(); }

    int Port() const { return m_port; }
    const std::string& SourcePassword() const { return m_sourcePassword; }
    const std::string& AdminPassword() const { return m_adminPassword; }
    const std::string& Error() const { return m_error; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    static std::string NewPassword() {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        std::string password;
        for (int i = 0; i < 20; ++i) password += kLetters[random() % (sizeof kLetters - 1)];
        return password;
    }

    bool Launch() {
        int watch[2];
        if (pipe2(watch, O_CLOEXEC) != 0) return Failed("no pipe for the server's watchdog");
        const std::string log = m_dir + ".start.log";
        std::vector<std::string> words = {"bash", KESTROVA_PEERS_DIR "/icecast_server.sh", "start", m_dir, "--watch"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // The passwords go in the script's environment, made before the fork.
        std::vector<std::string> variables = {"ICECAST_SOURCE_PASSWORD=" + m_sourcePassword,
                                              "ICECAST_ADMIN_PASSWORD=" + m_adminPassword};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ICECAST_", 0) != 0) variables.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const pid_t starter = fork();
        if (starter == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            dup2(watch[0], STDIN_FILENO);
            execve("/bin/bash", argv.data(), envp.data());
            _exit(127);
        }
        close(watch[0]);
        int status = 0;
        if (starter < 0 || waitpid(starter, &status, 0) != starter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            close(watch[1]);
            std::ifstream why(log);
            std::string text((std::istreambuf_iterator<char>(why)), std::istreambuf_iterator<char>());
            return Failed(WIFEXITED(status) && WEXITSTATUS(status) == 2 ? "icecast2 is not installed"
                                                                        : "icecast2 did not start: " + text);
        }
        std::ifstream output(log);
        output >> m_pid >> m_port;
        std::remove(log.c_str());
        m_watches.push_back(watch[1]);
        return (m_pid > 0 && m_port > 0) || Failed("no PID and port from the start script");
    }
    bool Failed(const std::string& error) {
        m_error = error;
        return false;
    }

    std::string m_dir;
    std::string m_error;
    std::string m_sourcePassword;
    std::string m_adminPassword;
    int m_pid = -1;
    int m_port = 0;
    bool m_tried = false;
    bool m_started = false;
    std::vector<int> m_watches; // write ends of the watchdogs' pipes, one per start
};

class TIcecastTestServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TIcecastTestServer::Instance().Stop(); }
};

inline const bool g_icecastTestServerEnvironment = [] {
    ::testing::AddGlobalTestEnvironment(new TIcecastTestServerEnvironment);
    return true;
}();

} // namespace kestrova::test

// Skips the test when icecast2 is missing on a developer machine; fails it under CI=true.
#define KESTROVA_REQUIRE_ICECAST()                                                                 \
    do {                                                                                           \
        if (!::kestrova::test::TIcecastTestServer::Instance().Start()) {                           \
            if (::kestrova::test::UnderCI())                                                       \
                FAIL() << "the test Icecast server did not start: "                                \
                       << ::kestrova::test::TIcecastTestServer::Instance().Error();                \
            GTEST_SKIP() << "the test Icecast server did not start ("                              \
                         << ::kestrova::test::TIcecastTestServer::Instance().Error()               \
                         << "; scripts/install-deps.sh installs icecast2)";                        \
        }                                                                                          \
    } while (0)
