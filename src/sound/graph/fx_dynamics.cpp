/*
 * Renders the echo and the compressor in place on interleaved floats. For both, the control side
 * checks a parameter record, derives the costly parts (a zeroed delay line, smoothing
 * coefficients) in the back slot of a triple buffer and publishes it; the render path takes the
 * newest slot at the start of a block. The echo's running state lives inside that slot and so
 * restarts with each new set, while the compressor's peaks and gain are members that carry over.
 */
#include "sound/graph/fx_dynamics.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sound::internal {

namespace {
constexpr uint32_t kHoldMs = 10;
}

bool TEchoEffect::SetParameters(const void* parameters) {
    const auto& p = *static_cast<const TBfxEcho3*>(parameters);
    if (!std::isfinite(p.fDelay) || p.fDelay < 0.0f || p.fDelay > 60.0f) return false;
    std::lock_guard guard(m_setLock);
    TLine& line = m_lines.Back();
    line.parameters = p;
    // Sized in whole frames, so a slot always comes round to the same channel: 0.5 s at 44100 Hz
    // stereo is 22050 * 2 = 44100 samples.
    line.samples.assign(static_cast<size_t>(std::lround(p.fDelay * m_rate)) * m_channels, 0.0f);
    line.at = 0;
    m_lines.Publish();
    return true;
}

void TEchoEffect::Process(float* samples, uint32_t frames) {
    m_lines.Take();
    TLine& line = m_lines.Front();
    const TBfxEcho3& p = line.parameters;
    const size_t count = static_cast<size_t>(frames) * m_channels;
    for (size_t i = 0; i < count; ++i) {
        const float in = samples[i];
        float delayed = in;
        // A delay that rounds to zero frames leaves no line; the wet part is then the input
        // itself.
        if (!line.samples.empty()) {
            delayed = line.samples[line.at];
            // Only the input is stored, never the mix, so each sound repeats once. Unselected
            // channels pass through the line too, which keeps its index in step with the channels.
            line.samples[line.at] = in;
            if (++line.at == line.samples.size()) line.at = 0;
        }
        if (Selects(p.lChannel, static_cast<uint32_t>(i % m_channels))) samples[i] = p.fDryMix * in + p.fWetMix * delayed;
    }
}

bool TCompressorEffect::SetParameters(const void* parameters) {
    const auto& p = *static_cast<const TBfxCompressor2*>(parameters);
    // The negated comparisons also reject NaN, which would pass a plain "less than" test.
    if (!(p.fRatio >= 1.0f) || !(p.fAttack > 0.0f) || !(p.fRelease > 0.0f) || !std::isfinite(p.fGain) ||
        !std::isfinite(p.fThreshold))
        return false;
    std::lock_guard guard(m_setLock);
    TSettings& settings = m_settings.Back();
    settings.parameters = p;
    // After fAttack milliseconds 1/e of the distance to the target is left: 10 ms at 44100 Hz
    // gives exp(-1/441), about 0.9977 per frame.
    settings.attack = std::exp(-1000.0 / (p.fAttack * m_rate));
    settings.release = std::exp(-1000.0 / (p.fRelease * m_rate));
    m_settings.Publish();
    return true;
}

void TCompressorEffect::Process(float* samples, uint32_t frames) {
    m_settings.Take();
    const TSettings& settings = m_settings.Front();
    const TBfxCompressor2& p = settings.parameters;
    if (settings.attack == 0.0) return; // no parameters yet
    // At least one frame, or the count below would not meet it at very low rates.
    const uint32_t hold = std::max(1u, m_rate * kHoldMs / 1000);
    const double slope = 1.0 - 1.0 / p.fRatio;
    for (uint32_t f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<size_t>(f) * m_channels;
        for (uint32_t c = 0; c < m_channels; ++c)
            if (Selects(p.lChannel, c)) m_peak = std::max(m_peak, std::fabs(frame[c]));
        if (++m_held == hold) {
            m_lastPeak = m_peak;
            m_peak = 0.0f;
            m_held = 0;
        }
        const float level = std::max(m_peak, m_lastPeak);
        const double levelDB = level > 0.0f ? 20.0 * std::log10(level) : -200.0;
        // With threshold -20, ratio 4 and level -8, slope is 0.75 and wanted is -9 dB, so the
        // output settles at -17: 12 dB over becomes 3.
        const double wanted = levelDB > p.fThreshold ? -(levelDB - p.fThreshold) * slope : 0.0;
        const double coefficient = wanted < m_gainDB ? settings.attack : settings.release;
        m_gainDB = coefficient * m_gainDB + (1.0 - coefficient) * wanted;
        // fGain is added after the smoothing, so a new value applies at once.
        const auto gain = static_cast<float>(std::pow(10.0, (m_gainDB + p.fGain) / 20.0));
        for (uint32_t c = 0; c < m_channels; ++c)
            if (Selects(p.lChannel, c)) frame[c] *= gain;
    }
}

} // namespace kestrova::sound::internal
