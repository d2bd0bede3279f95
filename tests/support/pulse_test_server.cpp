#include "support/pulse_test_server.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR names tests/peers"
#endif

namespace kestrova::test {

namespace {

class TPulseServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TPulseTestServer::Instance().Stop(); }
};

const bool g_environment = [] {
    ::testing::AddGlobalTestEnvironment(new TPulseServerEnvironment);
    return true;
}();

std::string Script() { return std::string(KESTROVA_PEERS_DIR) + "/pulse_null_sinks.sh"; }

} // namespace

TPulseTestServer& TPulseTestServer::Instance() {
    static TPulseTestServer server;
    return server;
}

bool TPulseTestServer::Start() {
    if (m_started) return true;
    if (!m_error.empty()) return false;
    // Short: the server's socket path must fit a Unix socket address.
    char pattern[] = "/tmp/kpa-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_error = "no temporary folder";
        return false;
    }
    m_dir = pattern;
    const std::string command = "bash '" + Script() + "' start '" + m_dir + "' > '" + m_dir + "/start.log' 2>&1";
    if (std::system(command.c_str()) != 0) {
        m_error = "pulseaudio did not start (see " + m_dir + "/start.log)";
        return false;
    }
    setenv("PULSE_SERVER", Server().c_str(), 1);
    m_started = true;
    return true;
}

void TPulseTestServer::Stop() {
    if (!m_started) return;
    const std::string command = "bash '" + Script() + "' stop '" + m_dir + "' > /dev/null 2>&1";
    [[maybe_unused]] const int result = std::system(command.c_str());
    m_started = false;
    std::filesystem::remove_all(m_dir);
}

int TPulseTestServer::Pactl(const std::string& arguments) const {
    const std::string command = "PULSE_SERVER='" + Server() + "' pactl " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The module arguments of the start-up's sinks (tests/peers/pulse_null_sinks.sh).
std::string SinkArguments(const std::string& sink) {
    if (sink == "kestrova_six")
        return "sink_name=kestrova_six sink_properties=device.description=KestrovaSix rate=44100 channels=6 "
               "format=float32le channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe "
               "norewinds=1";
    return "sink_name=kestrova_stereo sink_properties=device.description=KestrovaStereo rate=44100 channels=2 "
           "format=float32le norewinds=1";
}

} // namespace

bool TPulseTestServer::ReloadSink(const std::string& sink) const {
    const std::string unload =
        "unload-module $(PULSE_SERVER='" + Server() + "' pactl list short modules | awk '/sink_name=" + sink +
        "[ \\t]/{print $1}')";
    Pactl(unload);
    return Pactl("load-module module-null-sink " + SinkArguments(sink)) == 0;
}

void TPulseTestServer::RestoreSinkOrder() const {
    const std::string sinks = PactlOutput("list short sinks");
    const size_t stereo = sinks.find("kestrova_stereo");
    const size_t six = sinks.find("kestrova_six");
    if (stereo != std::string::npos && six != std::string::npos && stereo < six) return;
    ReloadSink("kestrova_stereo");
    ReloadSink("kestrova_six");
}

int TPulseTestServer::Play(const std::string& sink, const std::string& file) const {
    const std::string command =
        "PULSE_SERVER='" + Server() + "' paplay --device='" + sink + "' '" + file + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TPulseTestServer::PactlOutput(const std::string& arguments) const {
    const std::string command = "PULSE_SERVER='" + Server() + "' pactl " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
        pclose(pipe);
    }
    return output;
}

TMonitorRecording::TMonitorRecording(std::string sink, uint32_t channels, std::string channelMap, std::string file)
    : m_sink(std::move(sink)), m_channels(channels), m_map(std::move(channelMap)), m_file(std::move(file)) {}

TMonitorRecording::~TMonitorRecording() { Stop(); }

bool TMonitorRecording::Start() {
    const std::string device = "--device=" + m_sink + ".monitor";
    const std::string channels = "--channels=" + std::to_string(m_channels);
    const std::string map = "--channel-map=" + m_map;
    const std::string server = "--server=" + TPulseTestServer::Instance().Server();
    m_pid = fork();
    if (m_pid == 0) {
        execlp("parecord", "parecord", server.c_str(), device.c_str(), channels.c_str(), map.c_str(),
               "--format=float32le", "--rate=44100", "--latency-msec=20", "--raw", m_file.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    return m_pid > 0;
}

std::vector<float> TMonitorRecording::Stop() {
    if (m_pid <= 0) return {};
    kill(m_pid, SIGINT);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    std::ifstream in(m_file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace kestrova::test
