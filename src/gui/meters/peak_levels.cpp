/*
 * Each Update call refreshes a falling level and an overload time per channel, which
 * TPeakmeter::Render reads back later with a clock value of its own.
 */
#include "gui/meters/peak_levels.h"

#include "core/gain.h"

#include <algorithm>

namespace kestrova {

void TPeakLevels::SetChannelCount(int count) {
    m_channels.assign(static_cast<size_t>(std::max(count, 0)), TChannel{});
}

void TPeakLevels::Update(const TLevelArray& levels, int64_t nowMs) {
    for (size_t i = 0; i < m_channels.size(); ++i) {
        TChannel& channel = m_channels[i];
        const float fresh =
            i < levels.size() ? static_cast<float>(LinearToDB(levels[i])) : kNoSignal;
        // With -3 dB held and -20 dB fresh, the channel shows about -3.67 dB; the last operand
        // stops the fall at kNoSignal.
        channel.Level = std::max({fresh, channel.Level - DecayStep, kNoSignal});
        // 0 stands for "never", so a clock that starts at 0 must not store it.
        if (fresh > 0)
            channel.OverloadTime = std::max<int64_t>(nowMs, 1);
    }
}

bool TPeakLevels::IsOverloaded(int channel, int64_t nowMs) const {
    const int64_t time = m_channels.at(channel).OverloadTime;
    // The end counts: an overload at tick 5000 still shows at 6000 and is gone at 6001.
    return time != 0 && nowMs - time <= HoldTime;
}

} // namespace kestrova
