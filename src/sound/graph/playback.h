#pragma once
// Which output each playing channel is on, for the control calls.

#include "sound/internal/channel.h"

namespace kestrova::sound::internal {

// Takes a freed channel off its output; the render path lets go of it at its next block.
void DetachFromOutput(TChannel& channel);
// Frames of the channel's output latency, 0 when it plays nowhere.
int64_t OutputLatencyFrames(const TChannel& channel);

} // namespace kestrova::sound::internal
