// The channel-group calls: the one driver (our client on the server JACK_DEFAULT_SERVER names),
// opened by Init and closed by Free.
#include "core/debug_trace.h"
#include "sound/internal/last_error.h"
#include "sound/jack/asio.h"
#include "sound/jack/jack_client.h"
#include "sound/sound.h"
#include "sound/sound_constants.h"

#include <jack/jack.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

// Handed to posix_spawn in ASIO_ControlPanel, so the panel starts with this process's own
// environment.
extern char** environ;

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// Reported for a device number other than 0, and by ASIO_GetDeviceInfo when no server answers.
constexpr int32_t kAsioErrorDevice = 23;
constexpr int32_t kAsioErrorDriver = 3;

// A null client means the driver isn't open. The lock covers the pointer and every call made
// through it, since TJackClient's control calls don't lock for themselves.
struct TAsioState {
    std::mutex lock;
    std::unique_ptr<jack::TJackClient> client;
};

TAsioState& AsioState() {
    static TAsioState state;
    return state;
}

// Kept apart from TAsioState with a lock of its own, so the watcher thread can report a lost
// server without the state's lock, which a control call may be holding.
struct TAsioLostState {
    std::mutex lock;
    std::function<void(const std::string&, const std::string&)> handler;
};

TAsioLostState& AsioLost() {
    static TAsioLostState state;
    return state;
}

// Runs on the client's watcher thread. The handler is copied under the lock and called after it is
// released, so it may itself call ASIO_SetLostHandler without deadlock. A handler replaced at that
// moment can still get this one call.
void AsioTellLost(const std::string& server, const std::string& reason) {
    std::function<void(const std::string&, const std::string&)> handler;
    {
        std::lock_guard guard(AsioLost().lock);
        handler = AsioLost().handler;
    }
    if (handler) handler(server, reason);
}

// libjack's messages go to the debug trace instead of standard error; set before its first call.
void AsioRouteMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char* text) { DebugTrace(std::string("JACK: ") + text); });
        jack_set_info_function([](const char* text) { DebugTrace(std::string("JACK: ") + text); });
    });
}

// Does the server answer now? A client of its own that is closed again at once.
bool AsioServerAnswers(const std::string& server) {
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server is running, where libjack could
    // otherwise launch one. JackServerName is what makes libjack read the extra server argument.
    jack_client_t* probe = jack_client_open("kestrova_list", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                            &status, server.c_str());
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// The client, or null with ERROR_INIT set; under the state's lock.
jack::TJackClient* AsioOpen(TAsioState& state) {
    if (!state.client) return Fail(ERROR_INIT, static_cast<jack::TJackClient*>(nullptr));
    return state.client.get();
}

// Turns the client's "0 or error code" into this layer's bool plus stored error.
bool AsioResult(int32_t error) { return error == 0 ? Succeed(true) : Fail(error, false); }

} // namespace

// The user pointer carries the mixer's stream handle as a number, not an address. A negative
// answer counts as 0 bytes and the rest of the buffer is zeroed: with length 4096 and 1000 bytes
// got, 3096 are cleared and 1000 is returned. Publish also recognises a mixer group by this
// function's address, so a wrapper around it would not be treated the same way.
uint32_t ASIO_MixerProc(bool, uint32_t, void* buffer, uint32_t length, void* user) {
    const int32_t got = ChannelGetData(static_cast<HSTREAM>(reinterpret_cast<uintptr_t>(user)), buffer, length);
    const uint32_t filled = got > 0 ? std::min(static_cast<uint32_t>(got), length) : 0u;
    std::memset(static_cast<uint8_t*>(buffer) + filled, 0, length - filled);
    return filled;
}

// A variable that is set but empty counts as unset.
std::string ASIO_ServerName() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? std::string(name) : std::string("default");
}

bool ASIO_GetDeviceInfo(uint32_t device, TAsioDeviceInfo& info) {
    AsioRouteMessages();
    if (device != 0) return Fail(kAsioErrorDevice, false);
    TAsioState& state = AsioState();
    std::string server;
    {
        std::lock_guard guard(state.lock);
        // An open client knows which server it joined, and the environment may have changed since,
        // so its name wins. It also spares the probe, which is needed only while nothing is open.
        server = state.client ? state.client->Server() : ASIO_ServerName();
        if (!state.client && !AsioServerAnswers(server)) return Fail(kAsioErrorDevice, false);
    }
    info.name = "JACK (" + server + ")";
    info.driver = std::string("libjack ") + jack_get_version_string();
    return Succeed(true);
}

bool ASIO_Init(int32_t device, uint32_t) {
    AsioRouteMessages();
    if (device != 0) return Fail(kAsioErrorDevice, false);
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    if (state.client) return Fail(ERROR_ALREADY, false);
    const std::string server = ASIO_ServerName();
    // The lambda holds its own copy of the server name, because it runs later on the watcher
    // thread, long after this function's locals are gone.
    auto client = std::make_unique<jack::TJackClient>(
        server, [server](const std::string& reason) { AsioTellLost(server, reason); });
    // On failure the local pointer destroys the client and the state stays empty, so Init can be
    // tried again.
    if (const int32_t error = client->Open(); error != 0) return Fail(error, false);
    state.client = std::move(client);
    return Succeed(true);
}

bool ASIO_Free() {
    TAsioState& state = AsioState();
    std::unique_ptr<jack::TJackClient> client;
    {
        std::lock_guard guard(state.lock);
        if (!state.client) return Fail(ERROR_INIT, false);
        // Once moved out, other calls see no client and fail with ERROR_INIT while the close is
        // still going on.
        client = std::move(state.client);
    }
    // Closed outside the lock: the close waits for JACK's thread and our delivery threads.
    client.reset();
    return Succeed(true);
}

bool ASIO_SetDevice(uint32_t device) {
    if (device != 0) return Fail(kAsioErrorDevice, false);
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    // A plain false is enough here, as AsioOpen has already stored the error.
    return AsioOpen(state) ? Succeed(true) : false;
}

bool ASIO_GetInfo(TAsioInfo& info) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    info.name = "JACK (" + client->Server() + ")";
    info.version = ASIO_GetVersion();
    info.outputs = static_cast<uint32_t>(client->Physical(false).size());
    info.inputs = static_cast<uint32_t>(client->Physical(true).size());
    info.rate = client->Rate();
    // JACK runs every client at the server's period, so the smallest, largest and preferred sizes
    // are the same number of frames.
    info.bufmin = info.bufmax = info.bufpref = client->Period();
    info.bufgran = 0;
    info.initflags = 0;
    return Succeed(true);
}

bool ASIO_ChannelGetInfo(bool input, uint32_t channel, TAsioChannelInfo& info) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    const std::vector<std::string>& ports = client->Physical(input);
    if (channel >= ports.size()) return Fail(ERROR_ILLPARAM, false);
    const std::string& full = ports[channel];
    // Full port names have the form client:port, so "system:playback_1" is shown as "playback_1".
    const size_t colon = full.find(':');
    info.name = colon == std::string::npos ? full : full.substr(colon + 1);
    info.group = client->GroupOf(input, channel);
    info.format = client->FormatOf(input, channel);
    return Succeed(true);
}

bool ASIO_Stop() {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    return AsioOpen(state) ? Succeed(true) : false;
}

// Both arguments are ignored, as the period is the server's. Calling it again while running
// publishes whatever was staged since the last call.
bool ASIO_Start(uint32_t, uint32_t) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    return AsioResult(client->Publish());
}

// Only stages the change, which is heard after the next ASIO_Start. A null procedure removes the
// channel's group.
bool ASIO_ChannelEnable(bool input, uint32_t channel, ASIOPROC proc, void* user) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    return AsioResult(client->Enable(input, channel, proc, user));
}

bool ASIO_ChannelJoin(bool input, uint32_t channel, int32_t master) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    // Refused before the cast, which would turn -1 into 4294967295.
    if (master < 0) return Fail(ERROR_ILLPARAM, false);
    return AsioResult(client->Join(input, channel, static_cast<uint32_t>(master)));
}

bool ASIO_ChannelSetFormat(bool input, uint32_t channel, uint32_t format) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    return AsioResult(client->SetFormat(input, channel, format));
}

bool ASIO_ChannelSetRate(bool input, uint32_t channel, double rate) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates.
    if (channel >= client->Physical(input).size() || !(rate > 0)) return Fail(ERROR_ILLPARAM, false);
    return Succeed(true);
}

bool ASIO_ChannelReset(bool input, int32_t channel, uint32_t) {
    TAsioState& state = AsioState();
    std::lock_guard guard(state.lock);
    jack::TJackClient* client = AsioOpen(state);
    if (!client) return false;
    // -1: every channel. A live group plays from its first period on; there is no pause to end.
    if (channel < -1 || (channel >= 0 && static_cast<size_t>(channel) >= client->Physical(input).size()))
        return Fail(ERROR_ILLPARAM, false);
    return Succeed(true);
}

int32_t ASIO_ErrorGetCode() { return internal::LastError(); }

// Packs up to four dotted parts into one byte each, the first in the highest byte. "1.9.22" gives
// 0x010916 after three parts, and the final shift by 8 bits makes it 0x01091600, so versions of
// different lengths compare correctly.
uint32_t ASIO_GetVersion() {
    std::istringstream text(jack_get_version_string());
    uint32_t version = 0;
    int parts = 0;
    for (std::string part; parts < 4 && std::getline(text, part, '.'); ++parts)
        version = (version << 8) | (static_cast<uint32_t>(std::atoi(part.c_str())) & 0xFF);
    return version << (8 * (4 - parts));
}

std::string ASIO_GetVersionString() { return jack_get_version_string(); }

bool ASIO_ControlPanel() {
    const char* path = std::getenv("PATH");
    std::string program;
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/qjackctl";
        if (access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (program.empty()) return Fail(ERROR_FILEOPEN, false);
    char* const argv[] = {const_cast<char*>("qjackctl"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error code directly and leaves the pid for the waiting thread. That
    // thread must collect the exit status, or the ended panel would stay behind as a zombie
    // process.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return Fail(ERROR_FILEOPEN, false);
    // Reaped off the caller's thread: the panel runs as long as the user keeps it open.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Succeed(true);
}

// There is one slot, so a new handler replaces the old one. An empty function turns the notice
// off.
void ASIO_SetLostHandler(std::function<void(const std::string&, const std::string&)> handler) {
    std::lock_guard guard(AsioLost().lock);
    AsioLost().handler = std::move(handler);
}

} // namespace kestrova::sound
