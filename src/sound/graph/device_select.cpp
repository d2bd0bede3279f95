// SetDevice: device 0 is the silent output, made current for the channels played from then on.
// It runs on the process's clock of the moment it is selected; selecting it again after the clock
// was replaced makes a fresh one. A test that ran it on a clock of its own resets it before that
// clock goes.
#include "sound/graph/device_select.h"

#include "sound/graph/playback.h"
#include "sound/output/silent_output.h"

#include <map>
#include <memory>
#include <mutex>

namespace kestrova::sound::internal {

namespace {
constexpr uint32_t kSilentRate = 44100;
constexpr uint32_t kSilentChannels = 2;

struct TDevices {
    std::mutex lock;
    std::shared_ptr<TSilentOutput> silent;
    std::map<uint32_t, std::shared_ptr<IOutput>> outputs; // 1 and up
};

TDevices& Devices() {
    static TDevices devices;
    return devices;
}

} // namespace

int32_t OutputOfDevice(uint32_t device, std::shared_ptr<IOutput>& output) {
    TDevices& devices = Devices();
    std::lock_guard guard(devices.lock);
    if (device != 0) {
        auto at = devices.outputs.find(device);
        if (at == devices.outputs.end()) return 23;
        output = at->second;
        return 0;
    }
    std::shared_ptr<TSilentOutput>& silent = devices.silent;
    if (!silent || &silent->Clock() != &GetClock()) {
        auto made = std::make_shared<TSilentOutput>(GetClock());
        if (!made->Open(kSilentRate, kSilentChannels)) return ERROR_INIT;
        silent = std::move(made);
    }
    output = silent;
    return 0;
}

void ResetSilentOutput() {
    std::shared_ptr<TSilentOutput> silent;
    {
        TDevices& devices = Devices();
        std::lock_guard guard(devices.lock);
        silent = std::move(devices.silent);
    }
    if (!silent) return;
    // Channels played from now on must not land on the old one.
    if (IsCurrentOutput(*silent)) SetCurrentOutput(nullptr);
}

void RegisterOutputDevice(uint32_t device, std::shared_ptr<IOutput> output) {
    if (device == 0) return;
    TDevices& devices = Devices();
    std::lock_guard guard(devices.lock);
    if (output)
        devices.outputs[device] = std::move(output);
    else
        devices.outputs.erase(device);
}

int32_t SelectDevice(uint32_t device) {
    std::shared_ptr<IOutput> output;
    if (const int32_t error = OutputOfDevice(device, output); error != 0) return error;
    SetCurrentOutput(output);
    return 0;
}

} // namespace kestrova::sound::internal
