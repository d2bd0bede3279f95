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
    if (channels == 2) {
        // Interleaved stereo, the common case: eight running peaks (even lanes left, odd right)
        // that the compiler keeps in one vector register, folded at the end.
        float lanes[8] = {};
        int64_t i = 0;
        const int64_t samplesCount = frames * 2;
        for (; i + 8 <= samplesCount; i += 8)
            for (int k = 0; k < 8; ++k) lanes[k] = std::max(lanes[k], std::fabs(samples[i + k]));
        for (; i < samplesCount; ++i) lanes[i % 2] = std::max(lanes[i % 2], std::fabs(samples[i]));
        for (int k = 0; k < 8; ++k) peaks[k % 2] = std::max(peaks[k % 2], lanes[k]);
        return;
    }
    for (int64_t f = 0; f < frames; ++f) {
        const float* frame = samples + f * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            float& peak = peaks[channels == 1 ? 0 : c % 2];
            peak = std::max(peak, std::fabs(frame[c]));
        }
    }
    if (channels == 1) peaks[1] = peaks[0];
}

} // namespace kestrova::sound::internal
