// Moving a playing channel: to another speaker pair (ChannelFlags) or to another output
// (ChannelSetDevice). It keeps its position, its state and its syncs.
#include "sound/graph/device_select.h"
#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/pulse/playback_devices.h"
#include "sound/pulse/sink_stream_output.h"
#include "sound/sound.h"

#include <algorithm>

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

namespace {

// A channel leaving a stream of its own: the stream is held and emptied first, so nothing it
// buffered is heard after the move, and the channel is set back to the frame last heard, so the
// new stream begins where the old one went silent. A source that cannot seek goes on from where
// it was read (what the old stream held is lost).
void RewindToHeard(TChannel& channel, pulse::TSinkStreamOutput& from) {
    const int64_t dropped = from.StopAndCountDropped();
    const int64_t heard = std::max(channel.HeardFloor(), channel.Position() - dropped);
    if (heard < channel.Position() && channel.SetPosition(heard) == 0) channel.SetHeardFloor(heard);
}

} // namespace

bool ChannelSetDevice(HSTREAM handle, uint32_t device) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (channel->IsDecoding()) return Fail(ERROR_DECODE, false);
    std::shared_ptr<IOutput> output;
    std::shared_ptr<pulse::TSinkStreamOutput> from = std::dynamic_pointer_cast<pulse::TSinkStreamOutput>(OutputOf(*channel));
    if (OutputOfDevice(device, output) != 0) {
        // A sink device: a stream of its own there, unless the channel plays on it already.
        if (const int32_t error = pulse::SinkDeviceStatus(device); error != 0) return Fail(error, false);
        if (from && from->Device() == device) return Fail(ERROR_ALREADY, false);
        // The buffer the channel was made with goes along.
        if (const int32_t opened = OpenOwnSinkOutput(*channel, device, output); opened != 0) return Fail(opened, false);
    }
    const bool playing = channel->PlayState() == ACTIVE_PLAYING;
    if (from && from != output) RewindToHeard(*channel, *from);
    const int32_t error = MoveToOutput(channel, output);
    if (error != 0 && from && playing) from->Start(); // stays where it was
    if (error == 0 && channel->PlayState() == ACTIVE_PLAYING) {
        // Set back or not, the channel's read-ahead is buffered before the new stream takes it.
        PrefillForOwnStream(*channel);
        if (!output->Start()) return Fail(ERROR_INIT, false);
    }
    return error ? Fail(error, false) : Succeed(true);
}

} // namespace kestrova::sound
