// ChannelUpdate: the control side fills a channel's read-ahead before it is rendered, so that
// the render after a start, a seek or a pause finds its data buffered.
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

namespace kestrova::sound {

using namespace internal;

namespace {
constexpr int64_t kWholeRingMs = 3600 * 1000; // more than any channel keeps ahead
}

bool ChannelUpdate(HSTREAM handle, uint32_t milliseconds) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (channel->IsDecoding()) return Fail(ERROR_DECODE, false);
    // 0: as much as the channel keeps ahead (its ring clamps the request).
    const int64_t ms = milliseconds == 0 ? kWholeRingMs : milliseconds;
    const int64_t frames = ms * channel->SampleRate() / 1000;
    channel->Prefill(frames);
    return Succeed(true);
}

} // namespace kestrova::sound
