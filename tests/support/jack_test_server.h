#pragma once
// The tests' private JACK servers (tests/peers/jack_dummy.sh, dummy driver) and two test clients
// of their own on them: TJackRecorder records what given ports play, TJackTonePlayer plays a tone
// into a given port. TJackTestServer::Instance() starts the program's main server once, on a name
// of its own, sets JACK_DEFAULT_SERVER to it, and a GoogleTest environment stops it at the end.
// A test program that includes this links libjack itself.

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR must name tests/peers"
#endif

namespace kestrova::test {

// One jackd run by the start script, with the script's watchdog on a pipe we hold.
class TJackServerRun {
public:
    TJackServerRun() = default;
    ~TJackServerRun() { Stop(); }
    TJackServerRun(const TJackServerRun&) = delete;
    TJackServerRun& operator=(const TJackServerRun&) = delete;

    // options: the script's options after the name ("--port-max 20 -- -r 48000").
    bool Start(const std::string& name, const std::vector<std::string>& options = {}) {
        Stop();
        m_name = name;
        int watch[2];
        if (pipe2(watch, O_CLOEXEC) != 0) return Failed("no pipe for the server's watchdog");
        const std::string script = KESTROVA_PEERS_DIR "/jack_dummy.sh";
        m_log = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kestrova_jack_start_" +
                name + ".log";
        const std::string& log = m_log;
        std::vector<std::string> words = {"bash", script, "start", name, "--watch"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t starter = fork();
        if (starter == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            dup2(watch[0], STDIN_FILENO);
            execvp("bash", argv.data());
            _exit(127);
        }
        close(watch[0]);
        int status = 0;
        if (starter < 0 || waitpid(starter, &status, 0) != starter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            close(watch[1]);
            return Failed("jackd did not start (see " + log + ")");
        }
        std::ifstream output(log);
        output >> m_pid;
        m_watch = watch[1];
        return m_pid > 0 || Failed("no PID from the start script");
    }
    void Stop() {
        if (m_watch < 0) return;
        const std::string command = "bash '" KESTROVA_PEERS_DIR "/jack_dummy.sh' stop '" + m_name + "' > /dev/null 2>&1";
        [[maybe_unused]] const int result = std::system(command.c_str());
        close(m_watch);
        m_watch = -1;
        m_pid = -1;
        std::remove(m_log.c_str());
    }
    // Ends jackd with SIGKILL, as a crash would, and waits until it is gone.
    bool Kill() {
        if (m_pid <= 0) return false;
        // A pidfd turns readable the moment the process has ended: no polling of its state.
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (exited < 0) return !Alive();
        if (kill(m_pid, SIGKILL) != 0) {
            close(exited);
            return false;
        }
        pollfd wait{exited, POLLIN, 0};
        [[maybe_unused]] const int ready = poll(&wait, 1, 5000);
        close(exited);
        return !Alive();
    }
    bool Alive() const {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text;
        if (m_pid <= 0 || !std::getline(stat, text)) return false;
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    }
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    int Pid() const { return m_pid; }

private:
    bool Failed(const std::string& error) {
        m_error = error;
        return false;
    }
    std::string m_name;
    std::string m_error;
    std::string m_log; // what the start script printed: the PID, or why jackd did not start
    int m_pid = -1;
    int m_watch = -1;
};

class TJackTestServer {
public:
    static TJackTestServer& Instance() {
        static TJackTestServer server;
        return server;
    }
    // Starts the main server once and points JACK_DEFAULT_SERVER at it.
    bool Start() {
        if (!m_started) {
            if (!m_tried) {
                m_tried = true;
                m_started = m_run.Start(Name());
            }
            if (!m_started) return false;
        }
        setenv("JACK_DEFAULT_SERVER", Name().c_str(), 1);
        return true;
    }
    void Stop() {
        m_run.Stop();
        m_started = false;
    }
    // After a Kill, starts it again under the same name.
    bool Restart() {
        m_started = m_run.Start(Name());
        return m_started;
    }
    TJackServerRun& Run() { return m_run; }
    std::string Name() const { return "kestrova_test_" + std::to_string(getpid()); }
    std::string Error() const { return m_run.Error(); }

private:
    TJackServerRun m_run;
    bool m_tried = false;
    bool m_started = false;
};

class TJackTestServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TJackTestServer::Instance().Stop(); }
};

inline const bool g_jackTestServerEnvironment = [] {
    ::testing::AddGlobalTestEnvironment(new TJackTestServerEnvironment);
    return true;
}();

// For each system port ("system:playback_3"), the names of the ports that feed it, in connection
// order. One look-up client for all: each client the server admits costs it a few periods.
inline std::vector<std::vector<std::string>> JackFeedersOfEach(const std::string& server,
                                                               const std::vector<std::string>& systemPorts) {
    std::vector<std::vector<std::string>> feeders(systemPorts.size());
    jack_status_t status{};
    jack_client_t* client = jack_client_open("kestrova_look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.c_str());
    if (!client) return feeders;
    for (size_t k = 0; k < systemPorts.size(); ++k) {
        if (jack_port_t* port = jack_port_by_name(client, systemPorts[k].c_str())) {
            if (const char** connections = jack_port_get_all_connections(client, port)) {
                for (const char** c = connections; *c; ++c) feeders[k].emplace_back(*c);
                jack_free(connections);
            }
        }
    }
    jack_client_close(client);
    return feeders;
}

// Every port of the server whose name begins with the prefix ("kestrova:").
inline std::vector<std::string> JackPortsOf(const std::string& server, const std::string& prefix) {
    std::vector<std::string> names;
    jack_status_t status{};
    jack_client_t* client = jack_client_open("kestrova_look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.c_str());
    if (!client) return names;
    if (const char** ports = jack_get_ports(client, nullptr, nullptr, 0)) {
        for (const char** p = ports; *p; ++p)
            if (std::string(*p).rfind(prefix, 0) == 0) names.emplace_back(*p);
        jack_free(ports);
    }
    jack_client_close(client);
    return names;
}

// Records what the given ports play, one channel each, into a buffer made beforehand.
class TJackRecorder {
public:
    TJackRecorder(const std::string& server, const std::vector<std::string>& sources, double seconds)
        : m_channels(sources.size()) {
        jack_status_t status{};
        m_client = jack_client_open("kestrova_recorder", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                    &status, server.c_str());
        if (!m_client) return;
        m_capacity = static_cast<size_t>(seconds * jack_get_sample_rate(m_client));
        m_samples.assign(m_capacity * m_channels, 0.0f);
        for (size_t k = 0; k < m_channels; ++k)
            m_ports.push_back(jack_port_register(m_client, ("in_" + std::to_string(k + 1)).c_str(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        jack_set_process_callback(m_client, &Process, this);
        if (jack_activate(m_client) != 0) return;
        for (size_t k = 0; k < m_channels; ++k)
            if (jack_connect(m_client, sources[k].c_str(), jack_port_name(m_ports[k])) != 0) return;
        m_ready = true;
    }
    ~TJackRecorder() {
        if (m_client) jack_client_close(m_client);
    }
    TJackRecorder(const TJackRecorder&) = delete;
    TJackRecorder& operator=(const TJackRecorder&) = delete;

    bool Ready() const { return m_ready; }
    bool Full() const { return Frames() >= m_capacity; }
    size_t Frames() const { return m_frames.load(std::memory_order_acquire); }
    // Whether channel 0 has sounded (above threshold) and been quiet for quietFrames since: a
    // tone played into the ports has been heard to its end. Looks only at what came since the
    // last call.
    bool QuietAfterSound(size_t quietFrames, float threshold = 0.05f) {
        const size_t frames = Frames();
        for (; m_scanned < frames; ++m_scanned)
            if (std::fabs(m_samples[m_scanned * m_channels]) > threshold) m_lastLoud = m_scanned + 1;
        return m_lastLoud > 0 && frames >= m_lastLoud + quietFrames;
    }
    // Channel k's samples recorded so far.
    std::vector<float> Channel(size_t k) const {
        std::vector<float> samples(Frames());
        for (size_t f = 0; f < samples.size(); ++f) samples[f] = m_samples[f * m_channels + k];
        return samples;
    }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<TJackRecorder*>(arg);
        const size_t at = self->m_frames.load(std::memory_order_relaxed);
        const size_t take = std::min<size_t>(frames, self->m_capacity - at);
        for (size_t k = 0; k < self->m_channels; ++k) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self->m_ports[k], frames));
            for (size_t f = 0; f < take; ++f) self->m_samples[(at + f) * self->m_channels + k] = in[f];
        }
        self->m_frames.store(at + take, std::memory_order_release);
        return 0;
    }

    const size_t m_channels;
    jack_client_t* m_client = nullptr;
    std::vector<jack_port_t*> m_ports;
    std::vector<float> m_samples;
    size_t m_capacity = 0;
    std::atomic<size_t> m_frames{0};
    bool m_ready = false;
    size_t m_scanned = 0;  // frames QuietAfterSound has looked at
    size_t m_lastLoud = 0; // one past the last frame it found sounding; 0 while none did
};

// Plays a sine of the given frequency and amplitude into ports of the server.
class TJackTonePlayer {
public:
    TJackTonePlayer(const std::string& server, const std::vector<std::string>& destinations, double frequency,
                    float amplitude)
        : m_frequency(frequency), m_amplitude(amplitude) {
        jack_status_t status{};
        m_client = jack_client_open("kestrova_player", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                    &status, server.c_str());
        if (!m_client) return;
        m_rate = jack_get_sample_rate(m_client);
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &Process, this);
        if (!m_port || jack_activate(m_client) != 0) return;
        m_ready = true;
        for (const std::string& destination : destinations)
            m_ready = m_ready && jack_connect(m_client, jack_port_name(m_port), destination.c_str()) == 0;
    }
    ~TJackTonePlayer() {
        if (m_client) jack_client_close(m_client);
    }
    TJackTonePlayer(const TJackTonePlayer&) = delete;
    TJackTonePlayer& operator=(const TJackTonePlayer&) = delete;
    bool Ready() const { return m_ready; }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<TJackTonePlayer*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->m_port, frames));
        for (jack_nframes_t f = 0; f < frames; ++f, ++self->m_position)
            out[f] = self->m_amplitude *
                     static_cast<float>(std::sin(2 * M_PI * self->m_frequency * double(self->m_position) / self->m_rate));
        return 0;
    }

    const double m_frequency;
    const float m_amplitude;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    double m_rate = 44100;
    uint64_t m_position = 0;
    bool m_ready = false;
};

} // namespace kestrova::test

// Skips the test when jackd cannot start on a developer machine; fails it under CI=true.
#define KESTROVA_REQUIRE_JACK()                                                                    \
    do {                                                                                           \
        if (!::kestrova::test::TJackTestServer::Instance().Start()) {                              \
            if (::kestrova::test::UnderCI())                                                       \
                FAIL() << "the test JACK server did not start: "                                   \
                       << ::kestrova::test::TJackTestServer::Instance().Error();                    \
            GTEST_SKIP() << "the test JACK server did not start ("                                 \
                         << ::kestrova::test::TJackTestServer::Instance().Error()                  \
                         << "; scripts/install-deps.sh installs jackd2)";                          \
        }                                                                                          \
    } while (0)
