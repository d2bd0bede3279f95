/*
 * Measures peak levels in two ways. GetChannelLevels queries a channel once and scales the answer
 * by a volume, while AttachLevelDSP prepares a level record and installs LevelDSP, which then
 * refreshes that record with each block.
 */
#include "sound/channel_levels.h"

#include "core/gain.h"
#include "sound/mixer.h"
#include "sound/sound.h"

#include <cmath>

namespace kestrova {

std::atomic<bool> LevelsSuspended{false};

namespace {
constexpr int32_t kMaxLevelChannels = 32;
}

void LevelDSP(sound::HDSP, sound::HSTREAM, void* buffer, uint32_t length, void* user) {
    auto& data = *static_cast<TBassStreamingLevelData*>(user);
    if (data.ChannelCount <= 0) return;
    const auto* samples = static_cast<const float*>(buffer);
    // The peaks are gathered first so that readers see each channel's value replaced once.
    float peaks[kMaxLevelChannels] = {};
    // Channels from the 33rd on are still counted to keep the interleaving right, but their levels
    // stay at 0.
    const int32_t tracked = std::min(data.ChannelCount, kMaxLevelChannels);
    int32_t c = data.NextChannel;
    for (uint32_t i = 0; i < length / 4; ++i) {
        if (c < tracked) peaks[c] = std::max(peaks[c], std::fabs(samples[i]));
        if (++c == data.ChannelCount) c = 0;
    }
    for (int32_t i = 0; i < tracked; ++i) data.Levels[i].store(peaks[i], std::memory_order_relaxed);
    // With 3 channels, a block of 4 samples starting at channel 0 covers 0, 1, 2, 0 and leaves 1
    // here for the next block.
    data.NextChannel = c;
}

bool GetChannelLevels(sound::HSTREAM channel, bool isMixerChannel, TLevelArray& levels, float volumeDB) {
    if (LevelsSuspended.load()) return false;
    // The mixer-channel form: the input's own level, which takes nothing from the mixer.
    const uint32_t level = isMixerChannel ? sound::Mixer_ChannelGetLevel(channel) : sound::ChannelGetLevel(channel);
    if (level == sound::LEVEL_FAILED) return false;
    const double gain = DBToLinear(volumeDB);
    // The low word is the left level and the high word the right, with 32767 as full scale: at 0
    // dB, 32767 gives 1.0.
    levels = {static_cast<float>(gain * (level & 0xFFFF) / 32767.0),
              static_cast<float>(gain * (level >> 16) / 32767.0)};
    return true;
}

void AttachLevelDSP(sound::HSTREAM channel, TBassStreamingLevelData& data, int32_t priority) {
    sound::TChannelInfo info;
    const int32_t count = sound::ChannelGetInfo(channel, info) ? static_cast<int32_t>(info.chans) : 0;
    data.ChannelCount = count;
    data.Levels = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) data.Levels[i].store(0.0f);
    data.NextChannel = 0;
    // Installed last, because the DSP may run on another thread at once and needs the count and
    // the array in place. If the info query failed, the count is 0 and LevelDSP returns without
    // touching the levels.
    data.DSP = sound::ChannelSetDSP(channel, &LevelDSP, &data, priority);
}

} // namespace kestrova
