#pragma once
// The table of live handles: 32-bit numbers that own their channel together with whoever is
// using it at the moment. A freed handle is gone from the table at once; a call that still holds
// the channel finishes on it, and the channel goes with the last holder. Numbers are not reused.

#include "sound/sound_constants.h"

#include <memory>

namespace kestrova::sound::internal {

class TChannel;

// Enters the channel and gives it its handle.
HSTREAM AddHandle(std::shared_ptr<TChannel> channel);
// The channel of a live handle, or null.
std::shared_ptr<TChannel> FindHandle(HSTREAM handle);
// Takes the handle out of the table and returns its channel (null when unknown).
std::shared_ptr<TChannel> RemoveHandle(HSTREAM handle);

} // namespace kestrova::sound::internal
