// SetDevice: device 0 is the silent output, made current for the channels played from then on.
// It runs on the process's clock of the moment it is selected; selecting it again after the clock
// was replaced makes a fresh one (a test that installed its own clock selects it again after
// restoring the clock, before its own goes).
#include "sound/graph/device_select.h"

#include "sound/output/silent_output.h"

#include <memory>
#include <mutex>

namespace kestrova::sound::internal {

namespace {
constexpr uint32_t kSilentRate = 44100;
constexpr uint32_t kSilentChannels = 2;
} // namespace

int32_t SelectDevice(uint32_t device) {
    if (device != 0) return 23; // the sound-card outputs come later
    static std::mutex lock;
    static std::shared_ptr<TSilentOutput> silent;
    std::lock_guard guard(lock);
    if (!silent || &silent->Clock() != &GetClock()) {
        auto output = std::make_shared<TSilentOutput>(GetClock());
        if (!output->Open(kSilentRate, kSilentChannels)) return ERROR_INIT;
        silent = std::move(output);
    }
    SetCurrentOutput(silent);
    return 0;
}

} // namespace kestrova::sound::internal
