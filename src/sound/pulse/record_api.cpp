// The record calls over the sound server's inputs: numbering, initialisation and recordings.

#include "sound/internal/last_error.h"
#include "sound/pulse/device_numbering.h"
#include "sound/pulse/pulse_connection.h"
#include "sound/pulse/record_stream.h"
#include "sound/record.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// The value a thread starts with. RecordInit refuses negative numbers, so it does not get into the
// initialised set, and a thread that has chosen no input fails the checks with ERROR_INIT.
constexpr uint32_t kNoInput = static_cast<uint32_t>(-1);

struct TInput {
    std::string name;
    std::string description;
    bool present = false;
};

// One lock covers the numbering, the initialised set and the recordings. The map owns a recording
// until RecordStop or RecordFree moves it out to end it without the lock. Handles count from 1,
// leaving 0 as RecordStart's failure value.
struct TRecordState {
    std::mutex lock;
    std::shared_ptr<IDeviceNameStore> store = std::make_shared<TMemoryDeviceNameStore>();
    std::set<uint32_t> initialised; // each holds the connection once
    std::map<HRECORD, std::unique_ptr<pulse::TRecordStream>> records;
    HRECORD nextHandle = 1;
};

TRecordState& RecordState() {
    static TRecordState state;
    return state;
}

// The choice is per thread but the initialised set is shared, so another thread may have freed
// this input; check the set before relying on it.
thread_local uint32_t t_currentInput = kNoInput;

// The inputs by number from 0 (the state's lock held).
std::map<uint32_t, TInput> NumberInputs(TRecordState& state, const std::vector<pulse::TSourceEntry>& sources) {
    std::vector<std::string> listed;
    for (const pulse::TSourceEntry& source : sources) listed.push_back(source.name);
    std::map<uint32_t, TInput> inputs;
    for (const auto& [number, device] : pulse::NumberDevices(*state.store, listed, 0)) {
        // The index counts into listed, which runs parallel to sources. A negative one marks a
        // numbered device that is not in this listing: it stays in the result as absent, with its
        // name as description.
        if (device.index < 0)
            inputs[number] = TInput{device.name, device.name, false};
        else
            inputs[number] = TInput{device.name, sources[static_cast<size_t>(device.index)].description, true};
    }
    return inputs;
}

// The current inputs; connects for the listing when no input holds the connection.
std::map<uint32_t, TInput> ListInputs(TRecordState& state) {
    pulse::TPulseConnection& connection = pulse::TPulseConnection::Instance();
    std::vector<pulse::TSourceEntry> sources;
    if (connection.Acquire()) {
        sources = connection.ListSources();
        connection.Release();
    }
    return NumberInputs(state, sources);
}

} // namespace

void SetRecordDeviceNameStore(std::shared_ptr<IDeviceNameStore> store) {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    // A null store gives way to a new in-memory one, so the other calls can use the pointer
    // unchecked.
    state.store = store ? std::move(store) : std::make_shared<TMemoryDeviceNameStore>();
}

bool RecordGetDeviceInfo(uint32_t device, TDeviceInfo& info) {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    const auto inputs = ListInputs(state);
    const auto it = inputs.find(device);
    if (it == inputs.end()) return Fail(ERROR_DEVICE, false);
    info.name = it->second.description;
    info.driver = it->second.name;
    // An input that has gone is still found, just without DEVICE_ENABLED, so a gap does not look
    // like the end of the numbers.
    info.flags = (it->second.present ? DEVICE_ENABLED : 0u) | (state.initialised.count(device) ? DEVICE_INIT : 0u);
    return Succeed(true);
}

bool RecordInit(int32_t device) {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    if (device < 0) return Fail(ERROR_DEVICE, false);
    const auto number = static_cast<uint32_t>(device);
    if (state.initialised.count(number)) return Fail(ERROR_ALREADY, false);
    const auto inputs = ListInputs(state);
    const auto it = inputs.find(number);
    if (it == inputs.end() || !it->second.present) return Fail(ERROR_DEVICE, false);
    // This hold lasts until RecordFree. ListInputs has already given back its own, so the
    // connection may have to be made anew here.
    if (!pulse::TPulseConnection::Instance().Acquire()) return Fail(ERROR_DRIVER, false);
    state.initialised.insert(number);
    t_currentInput = number;
    return Succeed(true);
}

bool RecordSetDevice(uint32_t device) {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    // Answered from the store without asking the server: a known number that is not initialised
    // gives ERROR_INIT, an unknown one ERROR_DEVICE.
    if (!state.initialised.count(device)) return Fail(state.store->Load().count(device) ? ERROR_INIT : ERROR_DEVICE, false);
    t_currentInput = device;
    return Succeed(true);
}

uint32_t RecordGetDevice() {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    if (!state.initialised.count(t_currentInput)) return Fail(ERROR_INIT, kNoInput);
    return Succeed(t_currentInput);
}

HRECORD RecordStart(uint32_t freq, uint32_t chans, uint32_t flags, RECORDPROC proc, void* user) {
    TRecordState& state = RecordState();
    std::unique_lock guard(state.lock);
    const uint32_t device = t_currentInput;
    if (!state.initialised.count(device)) return Fail(ERROR_INIT, HRECORD{0});
    if (!proc || freq == 0 || chans == 0 || chans > PA_CHANNELS_MAX) return Fail(ERROR_FORMAT, HRECORD{0});
    const std::string name = state.store->Load()[device];
    const HRECORD handle = state.nextHandle++;
    // The upper 16 bits of flags are the period in milliseconds: 100 there asks for 100 ms, and 0
    // becomes 1.
    const uint32_t periodMs = std::max<uint32_t>(flags >> 16, 1);
    auto record = std::make_unique<pulse::TRecordStream>(device, handle, freq, chans, (flags & SAMPLE_FLOAT) != 0,
                                                         periodMs, proc, user);
    // The lock stays held while this waits for the server, so a procedure that already calls back
    // with its handle waits until the handle is in the map.
    if (!record->Start(pulse::TPulseConnection::Instance(), name)) {
        // Destroying the recording joins its delivery thread, whose procedure may be waiting for
        // this lock in another record call, so the lock has to go first.
        guard.unlock();
        record.reset();
        return Fail(ERROR_FORMAT, HRECORD{0});
    }
    state.records.emplace(handle, std::move(record));
    return Succeed(handle);
}

bool RecordStop(HRECORD handle) {
    TRecordState& state = RecordState();
    std::unique_ptr<pulse::TRecordStream> record;
    {
        std::lock_guard guard(state.lock);
        const auto it = state.records.find(handle);
        if (it == state.records.end()) return Fail(ERROR_HANDLE, false);
        record = std::move(it->second);
        state.records.erase(it);
    }
    // Outside the lock: the delivery thread's last block may take its time.
    record->Stop();
    return Succeed(true);
}

bool RecordFree() {
    TRecordState& state = RecordState();
    std::vector<std::unique_ptr<pulse::TRecordStream>> stopping;
    {
        std::lock_guard guard(state.lock);
        const uint32_t device = t_currentInput;
        if (!state.initialised.count(device)) return Fail(ERROR_INIT, false);
        for (auto it = state.records.begin(); it != state.records.end();) {
            if (it->second->Device() == device) {
                stopping.push_back(std::move(it->second));
                it = state.records.erase(it);
            } else {
                ++it;
            }
        }
        state.initialised.erase(device);
        t_currentInput = kNoInput;
    }
    // Destroying the recordings closes their streams, which needs the main loop, so it comes
    // before this input's hold on the connection is released.
    stopping.clear();
    pulse::TPulseConnection::Instance().Release();
    return Succeed(true);
}

uint64_t RecordGetDropped(HRECORD handle) {
    TRecordState& state = RecordState();
    std::lock_guard guard(state.lock);
    const auto it = state.records.find(handle);
    if (it == state.records.end()) return Fail(ERROR_HANDLE, uint64_t{0});
    // Counted in bytes, not frames. A 0 can also mean an unknown handle, which is reported as
    // ERROR_HANDLE.
    return Succeed(it->second->Dropped());
}

} // namespace kestrova::sound
