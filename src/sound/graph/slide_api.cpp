// Attribute slides: only the volume slides. The ramp runs in the channel's rendered time.
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

#include <cmath>

namespace kestrova::sound {

using namespace internal;

bool ChannelSlideAttribute(HSTREAM handle, uint32_t attribute, float value, uint32_t milliseconds) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    // The finite check is needed besides the sign check, since NaN compares false with 0 and would
    // pass.
    if (attribute != ATTRIB_VOL || !std::isfinite(value) || value < 0.0f) return Fail(ERROR_ILLPARAM, false);
    // Widened to 64 bits before multiplying, and rounded down: 500 ms at 44100 Hz is 22050 frames,
    // 1 ms is 44.
    const int64_t frames = static_cast<int64_t>(milliseconds) * channel->SampleRate() / 1000;
    channel->VolumeSlide().Slide(value, frames, channel->Syncs());
    return Succeed(true);
}

bool ChannelIsSliding(HSTREAM handle, uint32_t attribute) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    // Asking about another attribute is no error: the call succeeds and answers false.
    if (attribute != ATTRIB_VOL) return Succeed(false);
    return Succeed(channel->VolumeSlide().IsSliding());
}

} // namespace kestrova::sound
