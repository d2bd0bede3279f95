/*
 * Keeps one PulseAudio server for the test program and drives it through command line tools. Start
 * makes a folder and Launch runs the start script in it. Pactl, Play and the tool runs then reach
 * the server through the socket in that folder, which stays the same across Kill and Restart. The
 * recorder and feeder at the end are child processes whose PID lives in m_pid: Launch sets it, and
 * End or WaitUntilRunning reaps the child and resets it to -1. Stop does nothing unless a Start
 * succeeded before it.
 */
#include "support/pulse_test_server.h"

#include "support/wait_until.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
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

// Registers the environment during static initialisation, before main can run the tests.
// GoogleTest takes ownership of the object and calls its TearDown after the last test.
const bool g_environment = [] {
    ::testing::AddGlobalTestEnvironment(new TPulseServerEnvironment);
    return true;
}();

std::string Script() { return std::string(KESTROVA_PEERS_DIR) + "/pulse_null_sinks.sh"; }

// Below the server's real-time threads (priority 5), like the program's render threads.
constexpr int kToolPriority = 3;

} // namespace

TPulseTestServer& TPulseTestServer::Instance() {
    static TPulseTestServer server;
    return server;
}

namespace {

// Signal 0 only probes and delivers nothing. EPERM means that the process exists but belongs to
// another user, so it counts as alive. Zero and negative numbers are ruled out first because kill
// would take them as process groups.
bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Folders of servers whose test process died before the watchdog could clean up (a machine
// restart, a watchdog killed with it). A folder without a PID file may be starting right now in
// another test process, so only an old one goes.
void RemoveStaleFolders() {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        if (entry.path().filename().string().rfind("kpa-", 0) != 0 || !entry.is_directory(error)) continue;
        std::ifstream pidFile(entry.path() / "pulseaudio.pid");
        pid_t pid = 0;
        if (pidFile >> pid) {
            // A folder with a PID goes as soon as that process is dead, whatever its age. One
            // without a readable PID is judged by its last write: at 3 minutes it stays, at 12 it
            // goes.
            if (ProcessAlive(pid)) continue;
        } else if (now - entry.last_write_time(error) < std::chrono::minutes(10)) {
            continue;
        }
        std::filesystem::remove_all(entry.path(), error);
    }
}

} // namespace

bool TPulseTestServer::Start() {
    if (m_started) return true;
    // A failed start is remembered: later calls return false at once, so every test that needs the
    // server does not wait for the same failure again.
    if (!m_error.empty()) return false;
    RemoveStaleFolders();
    // Short: the server's socket path must fit a Unix socket address.
    char pattern[] = "/tmp/kpa-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and holds
    // the real path afterwards.
    if (!mkdtemp(pattern)) {
        m_error = "no temporary folder";
        return false;
    }
    m_dir = pattern;
    if (!Launch()) return false;
    // Set only once the server is up, and inherited by the programs started from here on.
    setenv("PULSE_SERVER", Server().c_str(), 1);
    m_started = true;
    return true;
}

bool TPulseTestServer::Launch() {
    // The script's watchdog holds the read end of this pipe; we hold the write end for as long
    // as the server is wanted. Close-on-exec keeps it out of every other program we start.
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) {
        m_error = "no pipe for the server's watchdog";
        return false;
    }
    // Both strings are built before the fork, so the child has nothing to allocate: another thread
    // might have held the heap's lock at that moment.
    const std::string script = Script();
    const std::string log = m_dir + "/start.log";
    const pid_t starter = fork();
    if (starter == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // The duplicate on standard input does not inherit close-on-exec, so it survives the exec
        // while both original pipe ends close in the child.
        dup2(watch[0], STDIN_FILENO);
        execlp("bash", "bash", script.c_str(), "start", m_dir.c_str(), "--watch", static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 makes the parent report a failed start.
        _exit(127);
    }
    close(watch[0]);
    int status = 0;
    // Waits for the script itself, not for the server: its exit code 0 is the sign that the server
    // is up. The order of the tests matters, as status means something only after waitpid has
    // succeeded.
    if (starter < 0 || waitpid(starter, &status, 0) != starter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(watch[1]);
        m_error = "pulseaudio did not start (see " + log + ")";
        return false;
    }
    // Stays open until Stop. If the test process dies first, the kernel closes it, and the
    // watchdog reads end of file either way.
    m_watches.push_back(watch[1]);
    return true;
}

int TPulseTestServer::Pid() const {
    std::ifstream pidFile(m_dir + "/pulseaudio.pid");
    int pid = -1;
    if (!(pidFile >> pid)) return -1;
    return pid;
}

namespace {

// Gone, or a zombie nobody has reaped yet: either way it serves no more.
bool ServerProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    // The line reads like "4711 (pulseaudio) Z 1 ...". The name in parentheses may itself hold
    // spaces or parentheses, so the search is for the last ")", and the state letter stands two
    // characters after it.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

} // namespace

bool TPulseTestServer::Kill() {
    const int pid = Pid();
    // The check on pid is essential: kill with -1 would signal every process the user may signal.
    // m_started stays true, which is what lets Restart go on.
    if (!m_started || pid <= 0 || kill(pid, SIGKILL) != 0) return false;
    return WaitUntil([pid] { return ServerProcessGone(pid); }, 10000);
}

bool TPulseTestServer::Restart() {
    if (!m_started) return false;
    // Reuses m_dir, so PULSE_SERVER stays valid, and adds a second pipe to m_watches for the new
    // watchdog.
    return Launch();
}

void TPulseTestServer::Stop() {
    if (!m_started) return;
    const std::string command = "bash '" + Script() + "' stop '" + m_dir + "' > /dev/null 2>&1";
    [[maybe_unused]] const int result = std::system(command.c_str());
    m_started = false;
    std::error_code ignored; // the watchdog may be removing it too
    std::filesystem::remove_all(m_dir, ignored);
    for (const int watch : m_watches) close(watch);
    m_watches.clear();
}

int TPulseTestServer::Pactl(const std::string& arguments) const {
    const std::string command = "PULSE_SERVER='" + Server() + "' pactl " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // -1 stands for a shell that could not be run or was ended by a signal, so it cannot be
    // mistaken for an exit code of pactl.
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
    // The inner pactl lists the modules and awk prints the first column, the index, of the one
    // with this sink name. The space or tab after the name keeps a longer name with the same
    // beginning from matching. This works because Pactl hands its arguments to the shell unquoted.
    const std::string unload =
        "unload-module $(PULSE_SERVER='" + Server() + "' pactl list short modules | awk '/sink_name=" + sink +
        "[ \\t]/{print $1}')";
    // The result is ignored on purpose: if the sink is not loaded, the unload fails and the load
    // below still brings it back.
    Pactl(unload);
    return Pactl("load-module module-null-sink " + SinkArguments(sink)) == 0;
}

void TPulseTestServer::RestoreSinkOrder() const {
    const std::string sinks = PactlOutput("list short sinks");
    const size_t stereo = sinks.find("kestrova_stereo");
    const size_t six = sinks.find("kestrova_six");
    if (stereo != std::string::npos && six != std::string::npos && stereo < six) return;
    // Each reload moves its sink to the end. From "six, stereo" the first call leaves the order as
    // it is and the second gives "stereo, six". A sink that was missing is loaded again too.
    ReloadSink("kestrova_stereo");
    ReloadSink("kestrova_six");
}

int TPulseTestServer::Play(const std::string& sink, const std::string& file) const {
    const std::string command =
        "PULSE_SERVER='" + Server() + "' paplay --device='" + sink + "' '" + file + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns an empty string when the shell cannot be started. The exit code is dropped, so a failing
// pactl shows only through what it did or did not print.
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

TPulseToolRun::TPulseToolRun(std::string device, uint32_t channels, std::string channelMap, std::string file)
    : m_device(std::move(device)), m_channels(channels), m_map(std::move(channelMap)), m_file(std::move(file)) {}

bool TPulseToolRun::Launch(const char* program, const char* extra) {
    const std::string device = "--device=" + m_device;
    const std::string channels = "--channels=" + std::to_string(m_channels);
    const std::string map = "--channel-map=" + m_map;
    const std::string server = "--server=" + TPulseTestServer::Instance().Server();
    m_pid = fork();
    if (m_pid == 0) {
        // Like the server, recorder and feeder keep up on a busy machine where the system lets
        // them run real-time; elsewhere they run as they are.
        sched_param param{};
        param.sched_priority = kToolPriority;
        sched_setscheduler(0, SCHED_FIFO, &param);
        // The argument list ends at the first null. With extra, the option comes before the file;
        // without it, the file takes that place and the null after it ends the list.
        execlp(program, program, server.c_str(), device.c_str(), channels.c_str(), map.c_str(), "--format=float32le",
               "--rate=44100", "--raw", extra ? extra : m_file.c_str(), extra ? m_file.c_str() : nullptr,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // True says only that the fork worked. A program that cannot be executed exits with 127, which
    // WaitUntilRunning notices.
    return m_pid > 0;
}

void TPulseToolRun::End(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    int status = 0;
    // Waits until the tool has really exited, so its file is complete afterwards. The reset below
    // turns a second End, such as the destructor's, into a no-op.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool TPulseToolRun::WaitUntilRunning(const std::function<bool()>& ready) {
    bool ended = false;
    const auto readyOrEnded = [&] {
        int status = 0;
        // Reaps a tool that ended early and forgets its PID, so End cannot signal an unrelated
        // process that got the same number. Once ended is set, waitpid must not run again: with -1
        // it would reap any child.
        if (!ended && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            ended = true;
        }
        return ended || ready();
    };
    return WaitUntil(readyOrEnded, 10000) && !ended;
}

bool TMonitorRecording::Start() {
    // Recording has begun once the monitor's first samples are in the file: a sink's monitor
    // delivers silence while nothing plays.
    return Launch("parecord", "--latency-msec=20") && WaitUntilRunning([this] {
               std::error_code error;
               // On failure file_size returns the largest possible value, which is also above 0,
               // so error has to be checked as well.
               return std::filesystem::file_size(m_file, error) > 0 && !error;
           });
}

bool TSinkFeed::Start() {
    if (!Launch("pacat", nullptr)) return false;
    // The closing quote belongs to the search text: without it, PID 123 would also match the
    // stream of 1234.
    const std::string owner = "application.process.id = \"" + std::to_string(m_pid) + "\"";
    return WaitUntilRunning([&owner] {
        return TPulseTestServer::Instance().PactlOutput("list sink-inputs").find(owner) != std::string::npos;
    });
}

bool TMonitorRecording::RecordFor(double seconds, int timeoutMs) {
    // parecord records at 44100 Hz, 32-bit float.
    const auto wanted = static_cast<std::uintmax_t>(seconds * 44100) * m_channels * sizeof(float);
    std::error_code error;
    const std::uintmax_t from = std::filesystem::file_size(m_file, error);
    if (error) return false;
    return WaitUntil(
        [&] {
            std::error_code sizeError;
            const std::uintmax_t now = std::filesystem::file_size(m_file, sizeError);
            return !sizeError && now >= from + wanted;
        },
        timeoutMs);
}

std::vector<float> TMonitorRecording::Stop() {
    if (m_pid <= 0) return {};
    End(SIGINT);
    std::ifstream in(m_file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rounds down to whole samples: 10 bytes give 2 floats, and the last 2 bytes are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace kestrova::test
