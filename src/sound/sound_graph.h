#pragma once
// The audio graph's calls on channels: syncs, slides, push streams, effects, tempo and pitch.
// Included by sound.h; every call sets the thread's last error like the others.

#include "sound/fx_parameters.h"
#include "sound/graph_constants.h"
#include "sound/sound_constants.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova::sound {

// Runs on one of the sync-dispatch threads (SYNC_INLINE_JUMP: inside the render path), never
// beside another call for the same channel; calls for other channels go on meanwhile. data:
// STALL 0 stalled / 1 resumed; otherwise 0.
using SYNCPROC = void (*)(HSYNC handle, HSTREAM channel, uint32_t data, void* user);

// Non-MIXTIME syncs on a played channel fire when the frame is heard (rendered plus the output's
// latency); MIXTIME ones, and all on decoding channels, when the frame is consumed. SYNC_POS
// param is a byte position; a sync at 0 fires with the first frame. 0 on failure.
HSYNC ChannelSetSync(HSTREAM handle, uint32_t type, QWORD param, SYNCPROC proc, void* user);
// After it returns, the procedure never runs again and a running call of it has ended (unless
// the caller is that call).
bool ChannelRemoveSync(HSTREAM handle, HSYNC sync);
// Told on a sync-dispatch thread, at most once a second, how many sync events were lost because
// the sync queue was full (an end sync is kept and delivered later instead). Null: nobody.
void SetSyncWarningHandler(std::function<void(const std::string&)> handler);

// Slides ATTRIB_VOL linearly to value over milliseconds of the channel's rendered time (the
// slide waits while the channel is not rendered). A new slide replaces the running one;
// ChannelSetAttribute ends it without SYNC_SLIDE. SYNC_SLIDE fires when the target is reached,
// at once for 0 ms.
bool ChannelSlideAttribute(HSTREAM handle, uint32_t attribute, float value, uint32_t milliseconds);
bool ChannelIsSliding(HSTREAM handle, uint32_t attribute);

// Queues length bytes on a push stream (STREAMPROC_END ORed into length: the stream ends after
// them): the bytes queued now, or -1. Never waits and never allocates; a full queue drops its
// oldest data.
int32_t StreamPutData(HSTREAM handle, const void* buffer, uint32_t length);

// Effects join the channel's DSP chain with priority (higher first, equal ones in the order set).
// FXSetParameters takes the record of the effect's type (TBfxVolume, TBfxVolumeEnv, TBfxEcho3,
// TBfxCompressor2 of sound/fx_parameters.h); until then an effect passes the sound unchanged.
HFX ChannelSetFX(HSTREAM handle, uint32_t type, int32_t priority);
bool FXSetParameters(HFX fx, const void* parameters);
bool ChannelRemoveFX(HSTREAM handle, HFX fx);

// Fills the read-ahead of a played channel with milliseconds of sound (0: as much as it keeps)
// or up to its end, so that the next render finds it buffered. Decoding channels: ERROR_DECODE.
bool ChannelUpdate(HSTREAM handle, uint32_t milliseconds);

// A stream that plays the decoding channel source at ATTRIB_TEMPO (percent) and
// ATTRIB_TEMPO_PITCH (semitones). Its position, length and syncs are in the source's frames.
// FX_FREESOURCE: freeing it frees the source. 0 on failure (ERROR_DECODE for a played source).
HSTREAM FX_TempoCreate(HSTREAM source, uint32_t flags);

// Speaker bits in mask set the channel's pair (flags n shl 24) at once, also while it plays:
// the new flags, or $FFFFFFFF.
uint32_t ChannelFlags(HSTREAM handle, uint32_t flags, uint32_t mask);
// Moves a channel (playing or not) to device's output at the same position with its syncs;
// ERROR_ALREADY when it is on that output already.
bool ChannelSetDevice(HSTREAM handle, uint32_t device);

} // namespace kestrova::sound
