#pragma once
// The private sound server of the tests (tests/peers/pulse_null_sinks.sh): started by the first
// test that needs it, stopped by a GoogleTest environment at the end of the program. Clients
// find it through PULSE_SERVER, which Start sets.

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

class TPulseTestServer {
public:
    static TPulseTestServer& Instance();
    // Starts the server once; false (with the reason in Error()) when it cannot start.
    bool Start();
    void Stop();
    const std::string& Error() const { return m_error; }
    // Runs pactl against the server with the arguments (a shell word list); its exit code.
    int Pactl(const std::string& arguments) const;
    // The same, and what it printed.
    std::string PactlOutput(const std::string& arguments) const;
    // Unloads one of the start-up's sinks ("kestrova_stereo", "kestrova_six") and loads it again
    // as it was: the server lists it last from then on. False when pactl fails.
    bool ReloadSink(const std::string& sink) const;
    // Brings the start-up's sinks back into their first order (stereo, then six) when a test
    // changed it.
    void RestoreSinkOrder() const;
    // Plays an audio file into the sink with paplay and waits until it has been played out.
    int Play(const std::string& sink, const std::string& file) const;
    // The server's process ID; -1 when it is not running.
    int Pid() const;
    // Ends the server with SIGKILL by its PID, as a crash would, and waits until it is gone.
    bool Kill();
    // Starts a new server on the same folder and socket (after Kill); returns once it answers.
    bool Restart();
    // The PULSE_SERVER value, "unix:<dir>/native".
    std::string Server() const { return "unix:" + m_dir + "/native"; }

private:
    // Runs the start script with a watchdog on a new pipe; false with m_error set.
    bool Launch();

    std::string m_dir;
    std::string m_error;
    bool m_started = false;
    std::vector<int> m_watches; // write ends of the watchdogs' pipes, one per server started
};

// One run of a server tool (parecord, pacat) on raw float32le samples at 44100 Hz with the
// given channels and map, started and ended by its PID.
class TPulseToolRun {
protected:
    TPulseToolRun(std::string device, uint32_t channels, std::string channelMap, std::string file);
    ~TPulseToolRun() { End(SIGTERM); }
    // extra: one more option for the tool, or null.
    bool Launch(const char* program, const char* extra);
    // Waits up to 10 s until ready() holds; false when it never does or the tool ended first.
    bool WaitUntilRunning(const std::function<bool()>& ready);
    void End(int signal);

    std::string m_device;
    uint32_t m_channels;
    std::string m_map;
    std::string m_file;
    int m_pid = -1;
};

// Records a sink's monitor with parecord (float32le, the given channel map, 20 ms latency) from
// Start to Stop. Start returns once the recording runs (its first samples are written).
class TMonitorRecording : private TPulseToolRun {
public:
    TMonitorRecording(std::string sink, uint32_t channels, std::string channelMap, std::string file)
        : TPulseToolRun(sink + ".monitor", channels, std::move(channelMap), std::move(file)) {}
    bool Start();
    // Returns once the monitor has recorded seconds more than it held at the call (false after
    // timeoutMs): what was still on its way to the sink is in the file, however busy the machine.
    bool RecordFor(double seconds, int timeoutMs = 15000);
    // Ends the recording and returns the samples, interleaved.
    std::vector<float> Stop();
    uint32_t Channels() const { return m_channels; }
};

// Plays raw float32le samples (44100 Hz, the given channels and map) into a sink with pacat from
// Start until the file ends or Stop.
class TSinkFeed : private TPulseToolRun {
public:
    TSinkFeed(std::string sink, uint32_t channels, std::string channelMap, std::string file)
        : TPulseToolRun(std::move(sink), channels, std::move(channelMap), std::move(file)) {}
    // Returns once the server lists pacat's stream on the sink.
    bool Start();
    void Stop() { End(SIGTERM); }
};

} // namespace kestrova::test

// Skips the test when the server cannot start on a developer machine; fails it under CI=true.
#define KESTROVA_REQUIRE_PULSE()                                                                   \
    do {                                                                                           \
        if (!::kestrova::test::TPulseTestServer::Instance().Start()) {                             \
            if (::kestrova::test::UnderCI())                                                       \
                FAIL() << "the test sound server did not start: "                                  \
                       << ::kestrova::test::TPulseTestServer::Instance().Error();                  \
            GTEST_SKIP() << "the test sound server did not start ("                                \
                         << ::kestrova::test::TPulseTestServer::Instance().Error()                 \
                         << "; scripts/install-deps.sh installs pulseaudio)";                      \
        }                                                                                          \
    } while (0)
