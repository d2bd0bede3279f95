#pragma once
// Choosing the output new channels play on.

#include "sound/output/output.h"
#include "sound/sound_constants.h"

#include <memory>

namespace kestrova::sound::internal {

// Makes device current: 0 or an error code (23 for a device that does not exist).
int32_t SelectDevice(uint32_t device);
// The output of device (0: the silent output): 0, or 23 for a device that does not exist.
int32_t OutputOfDevice(uint32_t device, std::shared_ptr<IOutput>& output);
// Stops and forgets device 0's output; the next use makes a fresh one on the clock installed
// then. Whoever ran device 0 on a clock of its own (a test) calls it before that clock goes.
void ResetSilentOutput();
// Makes output device number device (1 and up); null takes it away. Device outputs register so.
void RegisterOutputDevice(uint32_t device, std::shared_ptr<IOutput> output);

} // namespace kestrova::sound::internal
