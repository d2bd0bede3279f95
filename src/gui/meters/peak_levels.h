#pragma once
// What a level meter shows per channel: the level in dB that falls slowly after a peak, and when
// the signal last passed full scale. Widget-free, so it runs on any clock.

#include "core/contracts/level_info.h"

#include <cstdint>
#include <vector>

namespace kestrova {

class TPeakLevels {
public:
    static constexpr float kNoSignal = -999.0f;

    float DecayStep = 2.0f / 3.0f; // dB per poll
    int64_t HoldTime = 1000;       // ms the overload stays shown

    // Every channel starts silent and without overload.
    void SetChannelCount(int count);
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }

    // One poll at tick nowMs: levels holds linear peaks, possibly fewer than the channels
    // (none when the source had nothing to give).
    void Update(const TLevelArray& levels, int64_t nowMs);

    float Level(int channel) const { return m_channels.at(channel).Level; }
    bool IsOverloaded(int channel, int64_t nowMs) const;

private:
    struct TChannel {
        float Level = kNoSignal;
        int64_t OverloadTime = 0; // tick of the last overload; 0 = never
    };
    std::vector<TChannel> m_channels;
};

} // namespace kestrova
