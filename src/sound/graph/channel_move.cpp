// Moving a playing channel: to another speaker pair (ChannelFlags) or to another output
// (ChannelSetDevice). It keeps its position, its state and its syncs.
#include "sound/graph/device_select.h"
#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/pulse/playback_devices.h"
#include "sound/pulse/sink_stream_output.h"
#include "sound/sound.h"

namespace kestrova::sound {

using namespace internal;

uint32_t ChannelFlags(HSTREAM handle, uint32_t flags, uint32_t mask) {
    constexpr uint32_t kFailed = 0xFFFFFFFFu;
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, kFailed);
    // Any speaker bit in the mask selects the whole pair number.
    if ((mask & SPEAKER_MASK) != 0) channel->SetSpeakers(flags);
    return Succeed((channel->Info().flags & ~SPEAKER_MASK) | channel->Speakers());
}

bool ChannelSetDevice(HSTREAM handle, uint32_t device) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (channel->IsDecoding()) return Fail(ERROR_DECODE, false);
    std::shared_ptr<IOutput> output;
    if (OutputOfDevice(device, output) != 0) {
        // A sink device: a stream of its own there, unless the channel plays on it already.
        if (const int32_t error = pulse::SinkDeviceStatus(device); error != 0) return Fail(error, false);
        const auto* on = dynamic_cast<const pulse::TSinkStreamOutput*>(OutputOf(*channel).get());
        if (on && on->Device() == device) return Fail(ERROR_ALREADY, false);
        if (const int32_t error = pulse::OpenChannelOutput(device, channel->Info().freq, output); error != 0)
            return Fail(error, false);
    }
    const int32_t error = MoveToOutput(channel, output);
    if (error == 0 && channel->PlayState() == ACTIVE_PLAYING && !output->Start()) return Fail(ERROR_INIT, false);
    return error ? Fail(error, false) : Succeed(true);
}

} // namespace kestrova::sound
