#pragma once
// FX_BFX_ECHO3 and FX_BFX_COMPRESSOR2: a delay line mixed with the dry signal, and a feed-forward
// compressor.

#include "sound/graph/fx_effect.h"

#include <vector>

namespace kestrova::sound::internal {

class TEchoEffect final : public TEffect {
public:
    using TEffect::TEffect;
    bool SetParameters(const void* parameters) override;
    void Process(float* samples, uint32_t frames) override;

private:
    struct TLine {
        TBfxEcho3 parameters{1.0f, 0.0f, 0.0f, BFX_CHANALL};
        std::vector<float> samples; // delay frames × channels, zeroed when set
        size_t at = 0;
    };
    TTripleBuffer<TLine> m_lines;
};

// The level is the peak of all channels over the last 10 to 20 ms (a sine of 100 Hz or more
// reads its amplitude steadily); the gain follows the static curve in decibels, smoothed with the
// attack time constant while the reduction grows and the release one while it shrinks.
class TCompressorEffect final : public TEffect {
public:
    using TEffect::TEffect;
    bool SetParameters(const void* parameters) override;
    void Process(float* samples, uint32_t frames) override;

private:
    struct TSettings {
        TBfxCompressor2 parameters{0.0f, 0.0f, 1.0f, 10.0f, 50.0f, 0};
        double attack = 0.0;  // smoothing coefficients per frame
        double release = 0.0;
    };
    TTripleBuffer<TSettings> m_settings;
    // Render path.
    float m_peak = 0.0f;     // of the running hold block
    float m_lastPeak = 0.0f; // of the previous one
    uint32_t m_held = 0;
    double m_gainDB = 0.0;   // the smoothed gain change, <= 0
};

} // namespace kestrova::sound::internal
