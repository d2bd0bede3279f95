#pragma once
// How a level query packs two peaks: left in the low word, right in the high word.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrova::sound::internal {

// One side of a level: 1.0 is 32767; at most 65534, so that no level reads as LEVEL_FAILED.
inline uint32_t LevelValue(float peak) {
    auto value = static_cast<uint32_t>(std::min(65534.0f, std::nearbyint(peak * 32768.0f)));
    return peak <= 1.0f ? std::min(value, 32767u) : value;
}

inline uint32_t PackLevels(float left, float right) { return LevelValue(left) | (LevelValue(right) << 16); }

// Raises peaks (left, right) to the float frames' peaks: even channels count left, odd right; a
// mono channel counts on both sides.
inline void AccumulatePeaks(const float* samples, int64_t frames, uint32_t channels, float peaks[2]) {
    for (int64_t i = 0; i < frames * channels; ++i) {
        float& peak = peaks[channels == 1 ? 0 : (i % channels) % 2];
        peak = std::max(peak, std::fabs(samples[i]));
    }
    if (channels == 1) peaks[1] = peaks[0];
}

} // namespace kestrova::sound::internal
