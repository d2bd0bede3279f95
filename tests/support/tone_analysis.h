#pragma once
// Measures a recorded tone: its peak, its frequency by rising zero crossings, and how long it
// sounds (first to last sample above half its peak), on one channel of interleaved samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kestrova::test {

struct TToneMeasure {
    double peak = 0;
    double frequency = 0;
    double seconds = 0;
    size_t firstFrame = 0; // the first and last frames above half the peak
    size_t lastFrame = 0;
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
    m.firstFrame = first;
    m.lastFrame = last;
    return m;
}

// How a tone sounds across 10 ms windows: a window sounds when its peak on any of the watched
// channels passes the threshold. Span runs from the first sounding window to the last.
struct TSoundingWindows {
    double spanSeconds = 0;
    double soundingSeconds = 0;
    double longestGapSeconds = 0;
};

template <class T>
TSoundingWindows MeasureSoundingWindows(const std::vector<T>& samples, uint32_t channels, uint32_t rate,
                                        std::initializer_list<uint32_t> watched, double threshold) {
    const size_t window = rate / 100;
    std::vector<bool> sounding;
    for (size_t start = 0; start + window <= samples.size() / channels; start += window) {
        double peak = 0;
        for (size_t f = start; f < start + window; ++f)
            for (uint32_t channel : watched) peak = std::max(peak, std::fabs(double(samples[f * channels + channel])));
        sounding.push_back(peak > threshold);
    }
    TSoundingWindows m;
    size_t first = sounding.size(), last = 0, count = 0, gap = 0, longestGap = 0;
    for (size_t i = 0; i < sounding.size(); ++i)
        if (sounding[i]) {
            first = std::min(first, i);
            last = i;
        }
    for (size_t i = first; i <= last && i < sounding.size(); ++i) {
        count += sounding[i] ? 1 : 0;
        gap = sounding[i] ? 0 : gap + 1;
        longestGap = std::max(longestGap, gap);
    }
    if (count == 0) return m;
    m.spanSeconds = double(last - first + 1) / 100;
    m.soundingSeconds = double(count) / 100;
    m.longestGapSeconds = double(longestGap) / 100;
    return m;
}

} // namespace kestrova::test
