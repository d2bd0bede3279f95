// The endpoint calls: the list, the open endpoints by index and the calling thread's current one.
#include "sound/alsa/alsa_endpoint.h"
#include "sound/alsa/alsa_endpoint_list.h"
#include "sound/alsa/wasapi.h"
#include "sound/graph/device_select.h"
#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// WASAPI_Init refuses negative indexes, so this value is never a key of the open map and a lookup
// with it ends in ERROR_INIT.
constexpr uint32_t kNoEndpoint = static_cast<uint32_t>(-1);
// The layer's device numbers of the output endpoints, apart from the sinks' small numbers.
constexpr uint32_t kOutputDeviceBase = 0x57000000;

// One lock guards all the fields below it. Work that can last, such as opening a PCM or stopping
// threads, is done after it is released.
struct TWasapiState {
    std::mutex lock;
    std::optional<std::vector<alsa::TAlsaEndpointEntry>> list;
    // Keyed by the index in the list. Ownership is shared, so an endpoint that a call has already
    // fetched outlives its removal by another thread.
    std::map<uint32_t, std::shared_ptr<alsa::TAlsaEndpoint>> open;
    std::function<void(uint32_t, const std::string&, const std::string&)> lostHandler;
};

TWasapiState& State() {
    static TWasapiState state;
    return state;
}

// The selection is kept per thread, as an index and not a pointer: when another thread frees that
// endpoint, the index stays here and the next lookup fails with ERROR_INIT.
thread_local uint32_t t_current = kNoEndpoint;

// Lists the endpoints on first use and keeps the result until WASAPI_Rescan. The caller must hold
// the state's lock for as long as it uses the reference, since a rescan replaces the contents.
const std::vector<alsa::TAlsaEndpointEntry>& Endpoints(TWasapiState& state) {
    if (!state.list) state.list = alsa::ListAlsaEndpoints();
    return *state.list;
}

// The current endpoint, or null with ERROR_INIT set.
std::shared_ptr<alsa::TAlsaEndpoint> Current() {
    TWasapiState& state = State();
    std::lock_guard guard(state.lock);
    const auto it = state.open.find(t_current);
    if (it == state.open.end()) return Fail(ERROR_INIT, std::shared_ptr<alsa::TAlsaEndpoint>());
    return it->second;
}

// The handler is copied under the lock and called without it, so that it may itself call functions
// of this API; std::mutex is not recursive, and a call inside the guard would then deadlock.
void TellLost(uint32_t device, const std::string& id, const std::string& error) {
    std::function<void(uint32_t, const std::string&, const std::string&)> handler;
    {
        std::lock_guard guard(State().lock);
        handler = State().lostHandler;
    }
    if (handler) handler(device, id, error);
}

} // namespace

bool WASAPI_GetDeviceInfo(uint32_t device, TWasapiDeviceInfo& info) {
    TWasapiState& state = State();
    std::lock_guard guard(state.lock);
    const auto& endpoints = Endpoints(state);
    if (device >= endpoints.size()) return Fail(ERROR_DEVICE, false);
    const alsa::TAlsaEndpointEntry& entry = endpoints[device];
    info.name = entry.name;
    info.id = entry.id;
    info.mixfreq = entry.mixfreq;
    info.mixchans = entry.mixchans;
    info.flags = (entry.enabled ? WASAPI_DEVICE_ENABLED : 0u) | (entry.input ? WASAPI_DEVICE_INPUT : 0u) |
                 (entry.loopback ? WASAPI_DEVICE_LOOPBACK : 0u);
    return Succeed(true);
}

bool WASAPI_Init(int32_t device, uint32_t freq, uint32_t chans, uint32_t flags, float buffer, float period,
                 WASAPIPROC proc, void* user) {
    TWasapiState& state = State();
    alsa::TAlsaOpenRequest request;
    {
        std::lock_guard guard(state.lock);
        const auto& endpoints = Endpoints(state);
        if (device < 0 || static_cast<size_t>(device) >= endpoints.size() ||
            !endpoints[static_cast<size_t>(device)].enabled)
            return Fail(ERROR_DEVICE, false);
        if (state.open.count(static_cast<uint32_t>(device))) return Fail(ERROR_ALREADY, false);
        const alsa::TAlsaEndpointEntry& entry = endpoints[static_cast<size_t>(device)];
        // What the open needs is copied into the request, because the list may change as soon as
        // the lock is released.
        request.id = entry.id;
        request.input = entry.input;
        request.exclusive = (flags & WASAPI_EXCLUSIVE) != 0;
        // Exclusive mode takes the caller's rate and channel count, neither of which may be 0;
        // otherwise both arguments are ignored in favour of the endpoint's mix format.
        if (request.exclusive) {
            if (freq == 0 || chans == 0) return Fail(ERROR_ILLPARAM, false);
            request.freq = freq;
            request.chans = chans;
        } else {
            request.freq = entry.mixfreq;
            request.chans = entry.mixchans;
        }
    }
    if (request.input && !proc) return Fail(ERROR_ILLPARAM, false);
    request.autoformat = (flags & WASAPI_AUTOFORMAT) != 0;
    request.buffer = buffer;
    request.period = period;
    const auto index = static_cast<uint32_t>(device);
    // The lost callback captures its own copy, as it can run long after this call and its request
    // are gone.
    const std::string id = request.id;
    auto endpoint = std::make_shared<alsa::TAlsaEndpoint>(
        index, proc, user, [index, id](const std::string& error) { TellLost(index, id, error); });
    // Opened outside the state's lock: a plug-in may take its time to connect.
    if (const int32_t error = endpoint->OpenPcm(request); error != 0) return Fail(error, false);
    {
        std::lock_guard guard(state.lock);
        // Checked again because another thread may have opened the same index while the lock was
        // released. The later one gives up, and its endpoint is dropped on return.
        if (state.open.count(index)) return Fail(ERROR_ALREADY, false);
        state.open[index] = endpoint;
    }
    // An output without a procedure is registered under its device number, index 3 as 0x57000003;
    // inputs and outputs with a procedure are not.
    if (!request.input && !proc) internal::RegisterOutputDevice(kOutputDeviceBase + index, endpoint);
    t_current = index;
    return Succeed(true);
}

bool WASAPI_GetInfo(TWasapiInfo& info) {
    const auto endpoint = Current();
    if (!endpoint) return false;
    info = endpoint->Info();
    info.device = endpoint->IsInput() ? 0 : kOutputDeviceBase + endpoint->Index();
    return Succeed(true);
}

bool WASAPI_PlayChannel(HSTREAM handle) {
    const auto endpoint = Current();
    if (!endpoint) return false;
    auto channel = internal::FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (channel->IsDecoding() || endpoint->IsInput()) return Fail(ERROR_DECODE, false);
    // The output is the endpoint itself, whatever device the calling thread has selected.
    if (const int32_t error = internal::MoveToOutput(channel, endpoint); error != 0 && error != ERROR_ALREADY)
        return Fail(error, false);
    // Reached as well when MoveToOutput answers ERROR_ALREADY, which does not count as a failure
    // here.
    channel->SetEndFrame(-1);
    channel->SetPlayState(ACTIVE_PLAYING);
    return Succeed(true);
}

bool WASAPI_Start() {
    const auto endpoint = Current();
    if (!endpoint) return false;
    if (!endpoint->StartThreads()) return Fail(ERROR_ALREADY, false);
    return Succeed(true);
}

bool WASAPI_Stop(bool reset) {
    const auto endpoint = Current();
    if (!endpoint) return false;
    endpoint->StopThreads(reset);
    return Succeed(true);
}

bool WASAPI_Free() {
    TWasapiState& state = State();
    std::shared_ptr<alsa::TAlsaEndpoint> endpoint;
    {
        std::lock_guard guard(state.lock);
        const auto it = state.open.find(t_current);
        if (it == state.open.end()) return Fail(ERROR_INIT, false);
        endpoint = std::move(it->second);
        state.open.erase(it);
    }
    // Done after the lock is released: TellLost takes the same lock, so an endpoint reporting its
    // loss meanwhile is not held up by this call.
    endpoint->StopThreads(true);
    if (!endpoint->IsInput()) internal::RegisterOutputDevice(kOutputDeviceBase + endpoint->Index(), nullptr);
    t_current = kNoEndpoint;
    // The PCM closes with the last holder (a channel's graph may keep the output a little longer).
    return Succeed(true);
}

bool WASAPI_SetDevice(uint32_t device) {
    TWasapiState& state = State();
    std::lock_guard guard(state.lock);
    if (state.open.count(device)) {
        t_current = device;
        return Succeed(true);
    }
    // The thread keeps its earlier selection on failure. An index that is listed but not open
    // gives ERROR_INIT, one beyond the list ERROR_DEVICE.
    return Fail(device < Endpoints(state).size() ? ERROR_INIT : ERROR_DEVICE, false);
}

uint32_t WASAPI_GetDevice() {
    TWasapiState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.open.count(t_current)) return Fail(ERROR_INIT, kNoEndpoint);
    return Succeed(t_current);
}

void WASAPI_Rescan() {
    TWasapiState& state = State();
    std::lock_guard guard(state.lock);
    // The reload comes first so that the new list reflects it. Open endpoints stay under the index
    // they were opened with.
    alsa::ReloadAlsaConfiguration();
    state.list = alsa::ListAlsaEndpoints();
}

uint32_t WASAPI_GetUnderruns() {
    const auto endpoint = Current();
    // A count of 0 is also a valid answer; the ERROR_INIT set by Current tells this case apart.
    if (!endpoint) return 0;
    return Succeed(endpoint->Underruns());
}

void WASAPI_SetLostHandler(std::function<void(uint32_t, const std::string&, const std::string&)> handler) {
    std::lock_guard guard(State().lock);
    // An empty handler turns the reports off. TellLost may have copied the previous one just
    // before, so that one can still be called shortly after this returns.
    State().lostHandler = std::move(handler);
}

} // namespace kestrova::sound
