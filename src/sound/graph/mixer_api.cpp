// The mixer calls of the handle API: each finds the mixer or the plugged channel, converts bytes
// into frames of the mixer or the input, and hands the change to the mixer's render path.
#include "sound/graph/mixer_channel.h"
#include "sound/graph/playback.h"
#include "sound/graph/sync_list.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/internal/level_pack.h"
#include "sound/mixer.h"

#include <algorithm>

namespace kestrova::sound {

using namespace internal;

namespace {

// All bits set marks a failure, since 0 is a valid position. Mixer_ChannelSetPosition refuses the
// same value, so a failed query passed back in does not seek.
constexpr QWORD kFailed = ~QWORD{0};
// The widest mixer: a stereo pair for each of the 255 regions the streaming encoder mixes.
constexpr uint32_t kMaxMixerChannels = 510;

// A plugged channel with its mixer and input; empty with ERROR_HANDLE set when either is missing.
struct TPlugged {
    std::shared_ptr<TChannel> channel;
    std::shared_ptr<TMixerChannel> mixer;
    std::shared_ptr<TMixerInput> input;
    explicit operator bool() const { return input != nullptr; }
};

// The error is already set when the result is empty, so callers return at once. The shared
// pointers keep all three objects alive to the end of the call, even if another thread frees the
// handle meanwhile.
TPlugged FindPlugged(HSTREAM handle) {
    TPlugged found;
    found.channel = FindHandle(handle);
    if (found.channel) found.mixer = TMixerChannel::MixerOf(*found.channel);
    if (found.mixer) found.input = found.mixer->Input(*found.channel);
    if (!found.input) SetLastError(ERROR_HANDLE);
    return found;
}

// A cursor at source frame frame, with a resampler of its own where the rates differ.
std::shared_ptr<TInputCursor> MakeCursor(const TChannel& source, const TChannel& mixer, int64_t frame) {
    auto cursor = std::make_shared<TInputCursor>();
    cursor->anchor = frame;
    if (source.SampleRate() != mixer.SampleRate())
        cursor->resampler = TResampler::Create(source.SampleRate(), mixer.SampleRate(), source.Channels());
    return cursor;
}

} // namespace

HSTREAM Mixer_StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags) {
    if (freq == 0 || freq > 384000 || chans == 0 || chans > kMaxMixerChannels) return Fail(ERROR_ILLPARAM, HSTREAM{0});
    return Succeed(AddHandle(std::make_shared<TMixerChannel>(freq, chans, flags)));
}

bool Mixer_StreamAddChannel(HSTREAM mixer, HSTREAM channel, uint32_t flags) {
    return Mixer_StreamAddChannelEx(mixer, channel, flags, 0, 0);
}

namespace {

// Plugs channel into mixer with add(mixer, source, start frame, length frame).
template <class TAdd>
bool AddChannel(HSTREAM mixer, HSTREAM channel, QWORD start, QWORD length, TAdd&& add) {
    auto target = std::dynamic_pointer_cast<TMixerChannel>(FindHandle(mixer));
    auto source = FindHandle(channel);
    if (!target || !source) return Fail(ERROR_HANDLE, false);
    if (!source->IsDecoding()) return Fail(ERROR_DECODE, false);
    // Start and length come in bytes of the mixer's format, not the source's, and a part frame is
    // dropped: with 8 bytes per frame, 8004 bytes are 1000 frames.
    const QWORD bytesPerFrame = target->BytesPerFrame();
    if (start / bytesPerFrame > static_cast<QWORD>(INT64_MAX) || length / bytesPerFrame > static_cast<QWORD>(INT64_MAX))
        return Fail(ERROR_ILLPARAM, false);
    const int32_t error = add(*target, source, static_cast<int64_t>(start / bytesPerFrame),
                              static_cast<int64_t>(length / bytesPerFrame));
    return error ? Fail(error, false) : Succeed(true);
}

} // namespace

// The start is a delay counted from the mixer's position at the call. A length of 0 sets no limit:
// the input plays until its source ends.
bool Mixer_StreamAddChannelEx(HSTREAM mixer, HSTREAM channel, uint32_t flags, QWORD start, QWORD length) {
    return AddChannel(mixer, channel, start, length,
                      [flags](TMixerChannel& target, const std::shared_ptr<TChannel>& source, int64_t delay,
                              int64_t frames) { return target.Add(source, flags, delay, frames); });
}

bool Mixer_StreamAddChannelAt(HSTREAM mixer, HSTREAM channel, uint32_t flags, QWORD at) {
    return AddChannel(mixer, channel, at, 0,
                      [flags](TMixerChannel& target, const std::shared_ptr<TChannel>& source, int64_t startFrame,
                              int64_t frames) { return target.AddAt(source, flags, startFrame, frames); });
}

bool Mixer_ChannelRemove(HSTREAM channel) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    plugged.mixer->Remove(*plugged.channel);
    return Succeed(true);
}

HSTREAM Mixer_ChannelGetMixer(HSTREAM channel) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return 0;
    return Succeed(plugged.mixer->Handle());
}

QWORD Mixer_ChannelGetPosition(HSTREAM channel, uint32_t mode) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return kFailed;
    if (mode != POS_BYTE) return Fail(ERROR_ILLPARAM, kFailed);
    // Anchor and count are both read from this one cursor, so a seek on another thread cannot pair
    // the old anchor with the new count.
    const auto cursor = plugged.input->Cursor();
    // What the mixer took, less what still sits in the output's latency when the mixer plays.
    const int64_t latency = plugged.mixer->IsDecoding() ? 0 : OutputLatencyFrames(*plugged.mixer);
    // Right after a seek the mixer may have taken less than the latency; the floor of 0 keeps the
    // answer from falling before the anchor.
    const int64_t heard = std::max<int64_t>(0, cursor->mixed.load(std::memory_order_acquire) - latency);
    // The count is in mixer frames and the anchor in source frames. With anchor 44100, a 44100 Hz
    // source, a 48000 Hz mixer and 24000 frames heard, this gives 44100 + 22050 = 66150.
    const int64_t frame =
        cursor->anchor + heard * plugged.channel->SampleRate() / plugged.mixer->SampleRate();
    return Succeed(static_cast<QWORD>(frame) * plugged.channel->BytesPerFrame());
}

bool Mixer_ChannelSetPosition(HSTREAM channel, QWORD position, uint32_t mode) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    if (mode != POS_BYTE) return Fail(ERROR_ILLPARAM, false);
    const QWORD frame = position / plugged.channel->BytesPerFrame();
    if (position == kFailed || frame > static_cast<QWORD>(INT64_MAX)) return Fail(ERROR_POSITION, false);
    // The source moves first; the input gets a new cursor only if that worked, so a failed seek
    // leaves the count as it was.
    if (int32_t error = plugged.channel->SetPosition(static_cast<int64_t>(frame)); error != 0) return Fail(error, false);
    plugged.channel->SetHeardFloor(static_cast<int64_t>(frame));
    // A new cursor counts from the new frame and is not ended, so an input that had run out can
    // sound again. The length limit is kept in the input and is not reset: once used up, it ends
    // the new cursor too.
    auto cursor = MakeCursor(*plugged.channel, *plugged.mixer, static_cast<int64_t>(frame));
    plugged.mixer->Change(*plugged.input, [&](TMixerInput& input) { return input.SetCursor(std::move(cursor)); });
    return Succeed(true);
}

bool Mixer_ChannelSetMatrix(HSTREAM channel, const float* matrix) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    if (!matrix) return Fail(ERROR_ILLPARAM, false);
    // The caller must supply one float for each pair of mixer channel and source channel, 12 for a
    // stereo source in a 6-channel mixer. They are copied, so the array may go after the call.
    const size_t size = static_cast<size_t>(plugged.mixer->Channels()) * plugged.channel->Channels();
    auto copy = std::make_shared<std::vector<float>>(matrix, matrix + size);
    plugged.mixer->Change(*plugged.input, [&](TMixerInput& input) { return input.SetMatrix(std::move(copy)); });
    return Succeed(true);
}

bool Mixer_ChannelSetEnvelope(HSTREAM channel, uint32_t type, const TMixerNode* nodes, uint32_t count) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    if (type != MIXER_ENV_VOL) return Fail(ERROR_ILLPARAM, false);
    // Stays null without nodes, which takes the old envelope away and mixes the input without
    // envelope gain.
    std::shared_ptr<TEnvelope> envelope;
    if (nodes && count > 0) {
        envelope = std::make_shared<TEnvelope>();
        const QWORD bytesPerFrame = plugged.mixer->BytesPerFrame();
        for (uint32_t i = 0; i < count; ++i) {
            const auto frame = static_cast<int64_t>(std::min<QWORD>(nodes[i].pos / bytesPerFrame, INT64_MAX));
            // Positions may repeat but not fall, as the search in the envelope needs them sorted.
            // Two nodes at one frame make a step: from that frame on the later one counts. A
            // refusal here leaves the old envelope in place.
            if (!envelope->positions.empty() && frame < envelope->positions.back()) return Fail(ERROR_ILLPARAM, false);
            envelope->positions.push_back(frame);
            envelope->gains.push_back(nodes[i].value);
        }
    }
    plugged.mixer->Change(*plugged.input, [&](TMixerInput& input) { return input.SetEnvelope(std::move(envelope)); });
    return Succeed(true);
}

bool Mixer_ChannelSetEnvelopePos(HSTREAM channel, uint32_t type, QWORD position) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    if (type != MIXER_ENV_VOL) return Fail(ERROR_ILLPARAM, false);
    const QWORD frame = std::min<QWORD>(position / plugged.mixer->BytesPerFrame(), INT64_MAX);
    plugged.input->SetEnvelopePosition(static_cast<int64_t>(frame));
    return Succeed(true);
}

uint32_t Mixer_ChannelGetLevel(HSTREAM channel) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return LEVEL_FAILED;
    return Succeed(PackLevels(plugged.input->Peak(0), plugged.input->Peak(1)));
}

HSYNC Mixer_ChannelSetSync(HSTREAM channel, uint32_t type, QWORD param, SYNCPROC proc, void* user) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return 0;
    // Positions only: the rest (end, slides, stream events) are the channel's own syncs.
    if (!proc || (type & SYNC_TYPE_MASK) != SYNC_POS || (type & SYNC_INLINE_JUMP)) return Fail(ERROR_ILLPARAM, HSYNC{0});
    // Converted with the source's frame size, because MixInto checks these syncs against source
    // frames.
    const QWORD frame = param / plugged.channel->BytesPerFrame();
    if (frame > static_cast<QWORD>(INT64_MAX)) return Fail(ERROR_ILLPARAM, HSYNC{0});
    // The sync belongs to the input, not to the channel: plugged into another mixer, the channel
    // gets a new input with an empty list, and its syncs have to be set again.
    return Succeed(plugged.input->Syncs().Add(channel, type | SYNC_MIXTIME, static_cast<int64_t>(frame), proc, user));
}

bool Mixer_ChannelRemoveSync(HSTREAM channel, HSYNC sync) {
    TPlugged plugged = FindPlugged(channel);
    if (!plugged) return false;
    return plugged.input->Syncs().Remove(sync) ? Succeed(true) : Fail(ERROR_HANDLE, false);
}

} // namespace kestrova::sound
