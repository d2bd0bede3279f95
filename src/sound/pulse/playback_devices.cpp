// The playback device calls over the sound server's sinks: numbering, initialisation and the
// stream made for each played channel.
#include "sound/pulse/playback_devices.h"

#include "sound/device.h"
#include "sound/internal/last_error.h"
#include "sound/pulse/device_numbering.h"
#include "sound/pulse/pulse_connection.h"
#include "sound/pulse/sink_stream_output.h"
#include "sound/sound.h"

#include <map>
#include <mutex>

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// A sink as the store and the server know it together. One that is merely remembered has present
// false, its name as description and an empty channel map.
struct TSink {
    std::string name;
    std::string description;
    pa_channel_map map{};
    bool present = false;
};

// What Init keeps of a sink. Being a copy, it answers GetInfo and opens streams without listing
// the sinks again.
struct TCard {
    std::string name;
    pa_channel_map map{};
    uint32_t freq = 0;
};

// Shared by all threads, with lock held for both store and initialised. Which device is current is
// not in here but kept per thread in t_currentSink.
struct TSinkState {
    std::mutex lock;
    std::shared_ptr<IDeviceNameStore> store = std::make_shared<TMemoryDeviceNameStore>();
    std::map<uint32_t, TCard> initialised; // each holds the connection once
};

TSinkState& SinkState() {
    static TSinkState state;
    return state;
}

// Sinks are numbered from 1, so 0 can mean none. Free leaves the number as it is; later calls find
// it missing from the initialised map and answer ERROR_INIT.
thread_local uint32_t t_currentSink = 0;

// The sinks by number from 1 (the state's lock held).
std::map<uint32_t, TSink> ListSinks(TSinkState& state) {
    pulse::TPulseConnection& connection = pulse::TPulseConnection::Instance();
    std::vector<pulse::TSinkEntry> entries;
    // The connection is held just for the listing. If it cannot be had, entries stays empty and
    // the stored devices come back as absent instead of vanishing.
    if (connection.Acquire()) {
        entries = connection.ListSinks();
        connection.Release();
    }
    std::vector<std::string> listed;
    for (const pulse::TSinkEntry& entry : entries) listed.push_back(entry.name);
    std::map<uint32_t, TSink> sinks;
    for (const auto& [number, device] : pulse::NumberDevices(*state.store, listed, 1)) {
        if (device.index < 0) {
            sinks[number] = TSink{device.name, device.name, {}, false};
        } else {
            // The index counts in listed, which was filled in the order of entries, so it fits
            // both.
            const pulse::TSinkEntry& entry = entries[static_cast<size_t>(device.index)];
            sinks[number] = TSink{entry.name, entry.description, entry.map, true};
        }
    }
    return sinks;
}

} // namespace

void SetConnectionLostHandler(std::function<void(const std::string&)> handler) {
    pulse::TPulseConnection::Instance().SetLostHandler(std::move(handler));
}

// The handler runs on the connection's watch thread with the listener lock held, so a removal from
// another thread waits until a call under way has returned.
uint64_t AddConnectionBackHandler(std::function<void()> handler) {
    return pulse::TPulseConnection::Instance().AddListener(
        [handler = std::move(handler)](pulse::TServerEvent event, const std::string&) {
            if (event == pulse::TServerEvent::seBack) handler();
        });
}

void RemoveConnectionBackHandler(uint64_t id) { pulse::TPulseConnection::Instance().RemoveListener(id); }

void WatchForSoundServer() { pulse::TPulseConnection::Instance().WatchForServer(); }

void SetPlaybackDeviceNameStore(std::shared_ptr<IDeviceNameStore> store) {
    TSinkState& state = SinkState();
    std::lock_guard guard(state.lock);
    // Null brings a fresh memory store, so state.store can be used without a check elsewhere.
    // Devices already initialised stay under their old numbers.
    state.store = store ? std::move(store) : std::make_shared<TMemoryDeviceNameStore>();
}

bool GetDeviceInfo(uint32_t device, TDeviceInfo& info) {
    TSinkState& state = SinkState();
    std::lock_guard guard(state.lock);
    const auto sinks = ListSinks(state);
    const auto it = sinks.find(device);
    if (it == sinks.end()) return Fail(ERROR_DEVICE, false);
    // The description goes out as the name and the server's own sink name as the driver. A device
    // that is absent now still succeeds, without DEVICE_ENABLED.
    info.name = it->second.description;
    info.driver = it->second.name;
    info.flags = (it->second.present ? DEVICE_ENABLED : 0u) | (state.initialised.count(device) ? DEVICE_INIT : 0u);
    return Succeed(true);
}

// The connection is acquired last, after the checks that can refuse, so a refused call leaves no
// hold behind. Each entry in the initialised map stands for one hold, which Free gives back.
bool Init(int32_t device, uint32_t freq, uint32_t) {
    TSinkState& state = SinkState();
    std::lock_guard guard(state.lock);
    if (device <= 0 || freq == 0) return Fail(device <= 0 ? ERROR_DEVICE : ERROR_ILLPARAM, false);
    const auto number = static_cast<uint32_t>(device);
    if (state.initialised.count(number)) return Fail(ERROR_ALREADY, false);
    const auto sinks = ListSinks(state);
    const auto it = sinks.find(number);
    if (it == sinks.end() || !it->second.present) return Fail(ERROR_DEVICE, false);
    if (!pulse::TPulseConnection::Instance().Acquire()) return Fail(ERROR_DRIVER, false);
    // freq is kept for GetInfo; streams are opened at the rate their channel asks for.
    state.initialised[number] = TCard{it->second.name, it->second.map, freq};
    t_currentSink = number;
    return Succeed(true);
}

bool GetInfo(TBassInfo& info) {
    TSinkState& state = SinkState();
    std::lock_guard guard(state.lock);
    const auto it = state.initialised.find(t_currentSink);
    if (it == state.initialised.end()) return Fail(ERROR_INIT, false);
    info.speakers = it->second.map.channels;
    info.freq = it->second.freq;
    return Succeed(true);
}

bool Free() {
    TSinkState& state = SinkState();
    {
        // The lock ends before the release, because giving up the last hold can wait for streams
        // that are still playing out.
        std::lock_guard guard(state.lock);
        if (!state.initialised.erase(t_currentSink)) return Fail(ERROR_INIT, false);
    }
    // The streams still open hold the connection themselves.
    pulse::TPulseConnection::Instance().Release();
    return Succeed(true);
}

namespace pulse {

uint32_t CurrentSinkDevice() { return t_currentSink; }

void ClearCurrentSinkDevice() { t_currentSink = 0; }

int32_t SinkDeviceStatus(uint32_t device) {
    TSinkState& state = SinkState();
    std::lock_guard guard(state.lock);
    if (state.initialised.count(device)) return 0;
    // Answered from the store without asking the server: a number that was stored but whose sink
    // is gone still gives ERROR_INIT.
    return state.store->Load().count(device) ? ERROR_INIT : ERROR_DEVICE;
}

int32_t SelectSinkDevice(uint32_t device) {
    const int32_t status = SinkDeviceStatus(device);
    // On failure the thread keeps the device it had.
    if (status == 0) t_currentSink = device;
    return status;
}

int32_t OpenChannelOutput(uint32_t device, uint32_t rate, std::shared_ptr<IOutput>& output) {
    return OpenChannelOutput(device, rate, GetConfig(CONFIG_BUFFER), GetConfig(CONFIG_UPDATEPERIOD), output);
}

int32_t OpenChannelOutput(uint32_t device, uint32_t rate, uint32_t bufferMs, uint32_t periodMs,
                          std::shared_ptr<IOutput>& output) {
    // Copied out under the lock, so the stream opens without holding it and a Free in the meantime
    // cannot take the card away.
    TCard card;
    {
        TSinkState& state = SinkState();
        std::lock_guard guard(state.lock);
        const auto it = state.initialised.find(device);
        if (it == state.initialised.end()) return ERROR_INIT;
        card = it->second;
    }
    TStreamBuffering buffering;
    buffering.bufferMs = bufferMs;
    buffering.periodMs = periodMs;
    auto made = std::make_shared<TSinkStreamOutput>(device, card.name, card.map, buffering);
    // The stream takes the sink's channel count and map, whatever the channel itself has. output
    // is set after Open has succeeded, so a failure leaves the caller's pointer alone.
    if (!made->Open(rate, card.map.channels)) return ERROR_INIT;
    output = std::move(made);
    return 0;
}

} // namespace pulse

} // namespace kestrova::sound
