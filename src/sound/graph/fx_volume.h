#pragma once
// FX_BFX_VOLUME and FX_BFX_VOLUME_ENV: a fixed gain, and a gain envelope over time.

#include "sound/graph/fx_effect.h"

#include <vector>

namespace kestrova::sound::internal {

class TVolumeEffect final : public TEffect {
public:
    using TEffect::TEffect;
    bool SetParameters(const void* parameters) override;
    void Process(float* samples, uint32_t frames) override;

private:
    TTripleBuffer<TBfxVolume> m_parameters;
    TBfxVolume m_now{0, 1.0f};
};

class TVolumeEnvelopeEffect final : public TEffect {
public:
    using TEffect::TEffect;
    bool SetParameters(const void* parameters) override;
    void Process(float* samples, uint32_t frames) override;

private:
    struct TEnvelope {
        int32_t channel = BFX_CHANALL;
        std::vector<TBfxEnvNode> nodes;
        bool follow = false;
    };
    // The gain at seconds; nodes are sorted by time.
    static float GainAt(const std::vector<TBfxEnvNode>& nodes, double seconds);

    TTripleBuffer<TEnvelope> m_parameters;
    int64_t m_framesSinceSet = 0; // render path: the envelope's own time when it does not follow
};

} // namespace kestrova::sound::internal
