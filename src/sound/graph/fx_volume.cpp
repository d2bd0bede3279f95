/*
 * Applies a fixed or a time-varying gain in place to the selected channels of interleaved blocks.
 * Parameters are checked and copied on the control side, published through a triple buffer and
 * picked up at the start of a render block. The envelope works out its gain per frame, from the
 * source position or from a frame count that restarts when new parameters are taken.
 */
#include "sound/graph/fx_volume.h"

#include "sound/internal/channel.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sound::internal {

bool TVolumeEffect::SetParameters(const void* parameters) {
    const auto& p = *static_cast<const TBfxVolume*>(parameters);
    if (!std::isfinite(p.fVolume) || p.fVolume < 0.0f) return false;
    std::lock_guard guard(m_setLock);
    m_parameters.Back() = p;
    m_parameters.Publish();
    return true;
}

void TVolumeEffect::Process(float* samples, uint32_t frames) {
    if (m_parameters.Take()) m_now = m_parameters.Front();
    // Unity gain leaves the samples as they are, so the loops can be skipped.
    if (m_now.fVolume == 1.0f) return;
    for (uint32_t c = 0; c < m_channels; ++c) {
        if (!Selects(m_now.lChannel, c)) continue;
        for (uint32_t f = 0; f < frames; ++f) samples[f * m_channels + c] *= m_now.fVolume;
    }
}

bool TVolumeEnvelopeEffect::SetParameters(const void* parameters) {
    const auto& p = *static_cast<const TBfxVolumeEnv*>(parameters);
    if (p.lNodeCount < 0 || (p.lNodeCount > 0 && !p.pNodes)) return false;
    std::lock_guard guard(m_setLock);
    TEnvelope& envelope = m_parameters.Back();
    envelope.channel = p.lChannel;
    envelope.follow = p.bFollow;
    // Zero nodes are accepted, even with a null pointer, and switch the envelope off.
    envelope.nodes.assign(p.pNodes, p.pNodes + p.lNodeCount);
    // GainAt needs ascending times. Nodes of equal time keep the caller's order, which allows a
    // jump: the ramp runs towards the first one's value, and from that time on the last one's
    // holds.
    std::stable_sort(envelope.nodes.begin(), envelope.nodes.end(),
                     [](const TBfxEnvNode& a, const TBfxEnvNode& b) { return a.pos < b.pos; });
    m_parameters.Publish();
    return true;
}

// Holds the first value before the first node and the last value after the last one, and is linear
// in between: nodes (1 s, 1.0) and (3 s, 0.0) give part 0.25 and gain 0.75 at 1.5 s.
float TVolumeEnvelopeEffect::GainAt(const std::vector<TBfxEnvNode>& nodes, double seconds) {
    if (nodes.empty()) return 1.0f;
    if (seconds <= nodes.front().pos) return nodes.front().val;
    if (seconds >= nodes.back().pos) return nodes.back().val;
    // The two returns above leave only times strictly between the first and last node, so next has
    // a node before it and is not the end.
    auto next = std::upper_bound(nodes.begin(), nodes.end(), seconds,
                                 [](double s, const TBfxEnvNode& node) { return s < node.pos; });
    const TBfxEnvNode& before = *(next - 1);
    const double span = next->pos - before.pos;
    const double part = span > 0.0 ? (seconds - before.pos) / span : 1.0;
    return static_cast<float>(before.val + (next->val - before.val) * part);
}

void TVolumeEnvelopeEffect::Process(float* samples, uint32_t frames) {
    if (m_parameters.Take()) m_framesSinceSet = 0;
    const TEnvelope& envelope = m_parameters.Front();
    // The DSP runs before the position counts this block: it is the block's first frame.
    const int64_t start = envelope.follow ? m_channel.Position() : m_framesSinceSet;
    // Counted before the early return and in follow mode too, so the count covers every block
    // since the parameters were taken.
    m_framesSinceSet += frames;
    if (envelope.nodes.empty()) return;
    for (uint32_t f = 0; f < frames; ++f) {
        const float gain = GainAt(envelope.nodes, static_cast<double>(start + f) / m_rate);
        for (uint32_t c = 0; c < m_channels; ++c)
            if (Selects(envelope.channel, c)) samples[f * m_channels + c] *= gain;
    }
}

} // namespace kestrova::sound::internal
