#pragma once
// Measures a recorded tone: its peak, its frequency by rising zero crossings, and how long it
// sounds (first to last sample above half its peak), on one channel of interleaved samples; and
// one frequency among others, window by window (Goertzel), where several tones overlap.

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

// The stretches of one channel where a tone sounds: from a sample above threshold to the last
// one before a silence of more than bridgeFrames (longer than the tone's own dips between its
// half-periods), as first and last frames.
struct TSoundingStretch {
    size_t firstFrame = 0;
    size_t lastFrame = 0;
};

template <class T>
std::vector<TSoundingStretch> MeasureSoundingStretches(const std::vector<T>& samples, uint32_t channels,
                                                       uint32_t channel, double threshold, size_t bridgeFrames) {
    std::vector<TSoundingStretch> stretches;
    const size_t frames = samples.size() / channels;
    for (size_t f = 0; f < frames; ++f) {
        if (std::fabs(double(samples[f * channels + channel])) <= threshold) continue;
        if (stretches.empty() || f - stretches.back().lastFrame > bridgeFrames + 1)
            stretches.push_back({f, f});
        else
            stretches.back().lastFrame = f;
    }
    return stretches;
}

// The amplitude of one frequency in each 10 ms window of one channel (a Goertzel filter over
// the window's samples): a steady sine of that frequency and amplitude a reads about a; a tone
// a few hundred hertz away reads a twentieth of its amplitude or less; a window the tone fills
// in part reads about that part of a.
template <class T>
std::vector<double> ToneAmplitudes(const std::vector<T>& samples, uint32_t channels, uint32_t rate, uint32_t channel,
                                   double frequency) {
    const size_t window = rate / 100;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    std::vector<double> amplitudes;
    for (size_t start = 0; start + window <= samples.size() / channels; start += window) {
        double s1 = 0, s2 = 0;
        for (size_t f = start; f < start + window; ++f) {
            const double s = double(samples[f * channels + channel]) + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
        amplitudes.push_back(2 * std::sqrt(power) / double(window));
    }
    return amplitudes;
}

// Where a tone sounds in ToneAmplitudes' windows. A window sounds when it reads more than half
// the tone's level (the median of the sounding windows). Onset and end are refined inside their
// windows by the part of the edge windows the tone fills, so they are good to about a
// millisecond, not just to the 10 ms of a window.
struct TToneSpan {
    bool heard = false;
    double level = 0;
    double onsetSeconds = 0;
    double endSeconds = 0;
    size_t missingWindows = 0; // silent windows between the first and the last sounding one
    double Seconds() const { return endSeconds - onsetSeconds; }
};

inline TToneSpan MeasureToneSpan(const std::vector<double>& amplitudes, double threshold) {
    TToneSpan span;
    std::vector<double> loud;
    size_t first = amplitudes.size(), last = 0;
    for (size_t i = 0; i < amplitudes.size(); ++i)
        if (amplitudes[i] > threshold) {
            loud.push_back(amplitudes[i]);
            first = std::min(first, i);
            last = i;
        }
    if (loud.empty()) return span;
    std::nth_element(loud.begin(), loud.begin() + ptrdiff_t(loud.size() / 2), loud.end());
    span.level = loud[loud.size() / 2];
    first = amplitudes.size(), last = 0;
    for (size_t i = 0; i < amplitudes.size(); ++i)
        if (amplitudes[i] > span.level / 2) {
            first = std::min(first, i);
            last = i;
        }
    for (size_t i = first; i <= last; ++i) span.missingWindows += amplitudes[i] > span.level / 2 ? 0 : 1;
    // The onset lies in the first sounding window (which it fills for at least half) or in the one
    // before (less than half); the filled parts of both add up to the distance from the onset to
    // the end of the first sounding window. The end likewise.
    const double window = 0.01;
    const double before = first > 0 ? amplitudes[first - 1] : 0;
    const double after = last + 1 < amplitudes.size() ? amplitudes[last + 1] : 0;
    span.onsetSeconds = double(first + 1) * window - std::min(2.0, (amplitudes[first] + before) / span.level) * window;
    span.endSeconds = double(last) * window + std::min(2.0, (amplitudes[last] + after) / span.level) * window;
    span.heard = true;
    return span;
}

} // namespace kestrova::test
