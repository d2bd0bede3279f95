#pragma once
// The user data of every sync a sound-layer source places, and the sync procedures that turn a
// sync into a message on the source's own queue. The procedures run on the sound layer's
// sync-dispatch thread; they read only the target, which stays fixed while the channel exists,
// and post, so they take no lock.

#include "core/contracts/instance_data.h"
#include "core/shared_types.h"
#include "core/variant.h"
#include "sound/sound.h"

namespace kestrova {

struct TCallbackTarget {
    TInstanceRef Instance;
    TMessageHandle QueueHandle = 0;
};

// Posts messageType with data and sender 0 to the queue of the target that user points to.
void PostToCallbackTarget(void* user, const char* messageType, TVariantArray data = {});

// Post "BASS_EOF", "BASS_ENDOFFADE", "BASS_CUESYNC" (data: the sync's handle) and "BASS_STALL"
// (data: the sync's data value) with sender 0 to the target's queue.
void BassEndSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);
void BassFadeSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);
void BassCueSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);
void BassStallSyncProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data, void* user);

} // namespace kestrova
