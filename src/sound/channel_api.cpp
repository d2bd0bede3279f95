// The channel calls of the handle API: each finds its channel, sets the thread's last error and
// converts between bytes and the channel's frames.
#include "sound/graph/mixer_channel.h"
#include "sound/graph/playback.h"
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/internal/level_pack.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrova::sound {

using namespace internal;

namespace {

constexpr QWORD kFailed = ~QWORD{0};
constexpr uint32_t kLevelSlicesPerSecond = 50; // 20 ms

// The channel of handle, or null with ERROR_HANDLE set.
std::shared_ptr<TChannel> Find(HSTREAM handle) {
    std::shared_ptr<TChannel> channel = FindHandle(handle);
    if (!channel) SetLastError(ERROR_HANDLE);
    return channel;
}

// The frame of a byte position on channel, or -1 with the error set.
int64_t FrameOfPosition(const TChannel& channel, QWORD position, uint32_t mode) {
    if (mode != POS_BYTE) return Fail(ERROR_ILLPARAM, int64_t{-1});
    if (position == kFailed || position / channel.BytesPerFrame() > static_cast<QWORD>(INT64_MAX))
        return Fail(ERROR_POSITION, int64_t{-1});
    return static_cast<int64_t>(position / channel.BytesPerFrame());
}

} // namespace

bool ChannelGetInfo(HSTREAM handle, TChannelInfo& info) {
    auto channel = Find(handle);
    if (!channel) return false;
    info = channel->Info();
    return Succeed(true);
}

QWORD ChannelGetLength(HSTREAM handle, uint32_t mode) {
    auto channel = Find(handle);
    if (!channel) return kFailed;
    if (mode != POS_BYTE) return Fail(ERROR_ILLPARAM, kFailed);
    int64_t frames = 0;
    if (int32_t error = channel->GetLength(frames); error != 0) return Fail(error, kFailed);
    return Succeed(static_cast<QWORD>(frames) * channel->BytesPerFrame());
}

QWORD ChannelGetPosition(HSTREAM handle, uint32_t mode) {
    auto channel = Find(handle);
    if (!channel) return kFailed;
    if ((mode & ~POS_DECODE) != POS_BYTE) return Fail(ERROR_ILLPARAM, kFailed);
    int64_t frame = channel->Position();
    // A played channel reports what is heard: the output's latency behind what was rendered.
    if (!channel->IsDecoding() && (mode & POS_DECODE) == 0)
        frame = std::max(channel->HeardFloor(), frame - OutputLatencyFrames(*channel));
    return Succeed(static_cast<QWORD>(frame) * channel->BytesPerFrame());
}

bool ChannelSetPosition(HSTREAM handle, QWORD position, uint32_t mode) {
    // An inline jump procedure moves its own channel inside the render that holds it. That
    // channel is the thread's own, so the render never looks it up: the handle table's lock is
    // one that a creating or freeing thread may hold for a while.
    if (TChannel* jumping = InlineJumpChannel(); jumping && jumping->Handle() == handle) {
        const int64_t frame = FrameOfPosition(*jumping, position, mode);
        if (frame < 0) return false;
        const int32_t error = jumping->JumpInline(frame);
        return error ? Fail(error, false) : Succeed(true);
    }
    auto channel = Find(handle);
    if (!channel) return false;
    const int64_t frame = FrameOfPosition(*channel, position, mode);
    if (frame < 0) return false;
    const int32_t error = channel->SetPosition(frame);
    if (error) return Fail(error, false);
    channel->SetHeardFloor(frame);
    channel->SetEndFrame(-1);
    return Succeed(true);
}

double ChannelBytes2Seconds(HSTREAM handle, QWORD position) {
    auto channel = Find(handle);
    if (!channel) return -1.0;
    if (position == kFailed) return Fail(ERROR_ILLPARAM, -1.0);
    return Succeed(static_cast<double>(position / channel->BytesPerFrame()) / channel->SampleRate());
}

QWORD ChannelSeconds2Bytes(HSTREAM handle, double seconds) {
    auto channel = Find(handle);
    if (!channel) return kFailed;
    if (!(seconds >= 0.0)) return Fail(ERROR_ILLPARAM, kFailed);
    // Down to a whole frame; the small allowance keeps 0.1 s at 4410 frames despite binary fractions.
    const auto frames = static_cast<QWORD>(std::floor(seconds * channel->SampleRate() + 1e-7));
    return Succeed(frames * channel->BytesPerFrame());
}

int32_t ChannelGetData(HSTREAM handle, void* buffer, uint32_t length) {
    auto channel = Find(handle);
    if (!channel) return -1;
    int32_t bytes = 0;
    int32_t error;
    if (!buffer) {
        if (length != DATA_AVAILABLE) return Fail(ERROR_ILLPARAM, -1);
        error = channel->GetAvailable(bytes);
    } else {
        error = channel->GetData(buffer, length, bytes);
    }
    SetLastError(error);
    return error ? -1 : bytes;
}

int32_t ChannelGetUnplayed(HSTREAM handle) {
    auto channel = Find(handle);
    if (!channel) return -1;
    const std::shared_ptr<IOutput> output = OutputOf(*channel);
    const int64_t frames = output ? output->PendingFrames() : 0;
    return Succeed(static_cast<int32_t>(std::min<int64_t>(frames * channel->BytesPerFrame(), INT32_MAX)));
}

uint32_t ChannelGetLevel(HSTREAM handle) {
    auto channel = Find(handle);
    if (!channel) return LEVEL_FAILED;
    float heard[2] = {0.0f, 0.0f};
    // A played channel and a mixer input report what their render measured: a query must not
    // take data away from the output or the mixer.
    if (!channel->IsDecoding()) {
        HeardPeaks(*channel, heard);
        return Succeed(PackLevels(heard[0], heard[1]));
    }
    if (auto mixer = TMixerChannel::MixerOf(*channel)) {
        if (auto input = mixer->Input(*channel)) return Succeed(PackLevels(input->Peak(0), input->Peak(1)));
    }
    const uint32_t frames = std::max(1u, channel->SampleRate() / kLevelSlicesPerSecond);
    thread_local std::vector<uint8_t> slice;
    slice.resize(static_cast<size_t>(frames) * channel->BytesPerFrame());
    int32_t bytes = 0;
    if (int32_t error = channel->GetData(slice.data(), static_cast<uint32_t>(slice.size()), bytes); error != 0)
        return Fail(error, LEVEL_FAILED);
    float peaks[2] = {0.0f, 0.0f};
    const uint32_t channels = channel->Channels();
    const size_t samples = static_cast<size_t>(bytes) / (channel->IsFloat() ? 4 : 2);
    for (size_t i = 0; i < samples; ++i) {
        float value;
        if (channel->IsFloat()) {
            std::memcpy(&value, slice.data() + i * 4, 4);
        } else {
            int16_t sample;
            std::memcpy(&sample, slice.data() + i * 2, 2);
            value = static_cast<float>(sample) / 32768.0f;
        }
        float& peak = peaks[channels == 1 ? 0 : (i % channels) % 2];
        peak = std::max(peak, std::fabs(value));
    }
    if (channels == 1) peaks[1] = peaks[0];
    return Succeed(PackLevels(peaks[0], peaks[1]));
}

uint32_t ChannelIsActive(HSTREAM handle) {
    auto channel = Find(handle);
    if (!channel) return ACTIVE_STOPPED;
    if (channel->IsDecoding()) return Succeed(channel->IsActive());
    const uint32_t state = channel->PlayState();
    // Playing, but the source has run dry for now (a network or push stream).
    if (state == ACTIVE_PLAYING && channel->IsActive() == ACTIVE_STALLED) return Succeed(ACTIVE_STALLED);
    // Playing, but its sound server is away.
    if (state == ACTIVE_PLAYING && OutputLost(*channel)) return Succeed(ACTIVE_STALLED);
    return Succeed(state);
}

bool ChannelGetTags(HSTREAM handle, uint32_t tags, std::vector<std::string>& lines) {
    auto channel = Find(handle);
    if (!channel) return false;
    lines.clear();
    const int32_t error = channel->GetTags(tags, lines);
    return error ? Fail(error, false) : Succeed(true);
}

HDSP ChannelSetDSP(HSTREAM handle, DSPPROC proc, void* user, int32_t priority) {
    auto channel = Find(handle);
    if (!channel) return 0;
    if (!proc) return Fail(ERROR_ILLPARAM, HDSP{0});
    return Succeed(channel->AddDSP(proc, user, priority));
}

bool ChannelRemoveDSP(HSTREAM handle, HDSP dsp) {
    auto channel = Find(handle);
    if (!channel) return false;
    return channel->RemoveDSP(dsp) ? Succeed(true) : Fail(ERROR_HANDLE, false);
}

uint32_t ChannelAddEventHandler(HSTREAM handle, TChannelEventProc proc) {
    auto channel = Find(handle);
    if (!channel) return 0;
    if (!proc) return Fail(ERROR_ILLPARAM, 0u);
    return Succeed(channel->AddEventHandler(std::move(proc)));
}

bool ChannelRemoveEventHandler(HSTREAM handle, uint32_t id) {
    auto channel = Find(handle);
    if (!channel) return false;
    return channel->RemoveEventHandler(id) ? Succeed(true) : Fail(ERROR_HANDLE, false);
}

} // namespace kestrova::sound
