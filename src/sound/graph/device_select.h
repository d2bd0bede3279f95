#pragma once
// Choosing the output new channels play on.

#include "sound/sound_constants.h"

namespace kestrova::sound::internal {

// Makes device current: 0 or an error code (23 for a device that does not exist).
int32_t SelectDevice(uint32_t device);

} // namespace kestrova::sound::internal
