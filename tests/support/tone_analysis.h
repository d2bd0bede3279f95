#pragma once
// Measures a recorded tone: its peak, its frequency by rising zero crossings, and how long it
// sounds (first to last sample above half its peak), on one channel of interleaved samples.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova::test {

struct TToneMeasure {
    double peak = 0;
    double frequency = 0;
    double seconds = 0;
};

template <class T>
TToneMeasure MeasureTone(const std::vector<T>& samples, uint32_t channels, uint32_t rate, uint32_t channel = 0) {
    TToneMeasure m;
    const size_t frames = samples.size() / channels;
    for (size_t f = 0; f < frames; ++f) m.peak = std::max(m.peak, std::fabs(double(samples[f * channels + channel])));
    if (m.peak == 0) return m;
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f)
        if (std::fabs(double(samples[f * channels + channel])) > m.peak / 2) {
            first = std::min(first, f);
            last = f;
        }
    // The tone's first and last half-periods reach half the peak less than a period from its ends.
    size_t firstRise = 0, lastRise = 0, rises = 0;
    for (size_t f = first + 1; f <= last; ++f)
        if (samples[(f - 1) * channels + channel] < 0 && samples[f * channels + channel] >= 0) {
            if (rises == 0) firstRise = f;
            lastRise = f;
            ++rises;
        }
    if (rises > 1) m.frequency = double(rises - 1) * rate / double(lastRise - firstRise);
    m.seconds = double(last - first + 1) / rate;
    return m;
}

} // namespace kestrova::test
