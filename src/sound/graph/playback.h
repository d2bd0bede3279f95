#pragma once
// Which output each playing channel is on, for the control calls.

#include "sound/internal/channel.h"
#include "sound/output/output.h"

#include <memory>

namespace kestrova::sound::internal {

// True when output is the one new channels play on.
bool IsCurrentOutput(const IOutput& output);
// Takes a freed channel off its output; the render path lets go of it at its next block.
void DetachFromOutput(TChannel& channel);
// Moves a channel onto output (it stays there for its next play): 0, ERROR_ALREADY when it is
// there already, or ERROR_MEM when the output's table is full.
int32_t MoveToOutput(const std::shared_ptr<TChannel>& channel, const std::shared_ptr<IOutput>& output);
// The peaks (left, right) of the channel's block heard now on its output; 0 when it plays nowhere.
void HeardPeaks(const TChannel& channel, float peaks[2]);
// The output the channel plays on; null when none.
std::shared_ptr<IOutput> OutputOf(const TChannel& channel);
// Frames of the channel's output latency, 0 when it plays nowhere.
int64_t OutputLatencyFrames(const TChannel& channel);
// Opens a stream of the channel's own on a sink device, with the buffer settings of the device
// the channel was made for, else those of the calling thread: 0 or the error code.
int32_t OpenOwnSinkOutput(const TChannel& channel, uint32_t device, std::shared_ptr<IOutput>& output);
// True while the channel plays on a stream of its own whose sound server is away.
bool OutputLost(const TChannel& channel);
// Buffers the channel's decoder as far ahead as its stream holds, so a new or emptied stream
// starts with the whole sound.
void PrefillForOwnStream(TChannel& channel);
// Test switch: the next `count` streams opened for channels on sink device `device` fail to
// connect, as when the sink is gone after the card was set up (count 0 lets them connect).
void RefuseSinkStreams(uint32_t device, uint32_t count);

} // namespace kestrova::sound::internal
