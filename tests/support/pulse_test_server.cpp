#include "support/pulse_test_server.h"

#include <cstdlib>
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

int TPulseTestServer::Play(const std::string& sink, const std::string& file) const {
    const std::string command =
        "PULSE_SERVER='" + Server() + "' paplay --device='" + sink + "' '" + file + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kestrova::test
