#pragma once
// Audio levels as the engine's meters read them: a level query on a channel, and a level DSP
// that keeps the peak of every block for continuous metering.

#include "sound/sound_constants.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrova {

using TLevelArray = std::vector<float>; // one linear peak per channel, 1.0 = full scale

// While true, level queries report no levels (a plug-in editor is embedded). Any thread.
extern std::atomic<bool> LevelsSuspended;

// Filled by the level DSP. The owner keeps it at one address while the DSP is installed.
// Readers on other threads read Levels without a lock and may see a block being replaced
// channel by channel.
struct TBassStreamingLevelData {
    int32_t ChannelCount = 0;
    std::unique_ptr<std::atomic<float>[]> Levels; // the peaks of the last block
    int32_t NextChannel = 0;                      // the channel of the next sample (DSP thread)
    sound::HDSP DSP = 0;

    float Level(int32_t channel) const { return Levels[channel].load(std::memory_order_relaxed); }
};

// Two levels (left, right) of the channel scaled by the volume; false while LevelsSuspended or
// when the query fails, leaving levels untouched then.
bool GetChannelLevels(sound::HSTREAM channel, bool isMixerChannel, TLevelArray& levels, float volumeDB);

// The level DSP: keeps the peak of each channel of the block (32-bit float samples, interleaved,
// length in bytes) in the TBassStreamingLevelData that user points to. A block may end inside a
// frame; the next one then continues with the following channel. The samples are not changed.
void LevelDSP(sound::HDSP dsp, sound::HSTREAM channel, void* buffer, uint32_t length, void* user);

// Installs the level DSP on channel with priority; data.DSP is its handle.
void AttachLevelDSP(sound::HSTREAM channel, TBassStreamingLevelData& data, int32_t priority);

} // namespace kestrova
