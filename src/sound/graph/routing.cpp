#include "sound/graph/routing.h"

#include <cstddef>

namespace kestrova::sound::internal {

uint32_t PairBase(uint32_t speakerFlags) {
    const uint32_t pair = speakerFlags >> 24;
    return pair == 0 ? 0 : 2 * pair - 2;
}

void MixRouted(const float* in, uint32_t inChannels, int64_t frames, float* out, uint32_t outChannels,
               const TRoute& route, float gain, const float* gains) {
    const uint32_t base = route.base;
    const bool hasRight = base + 1 < outChannels;
    // The route is the same for every frame of the block: it is chosen once, and each kind of
    // route runs as a loop of its own that the compiler can keep tight.
    auto gainAt = [gain, gains](int64_t f) { return gains ? gain * gains[f] : gain; };
    if (route.matrix) {
        for (int64_t f = 0; f < frames; ++f) {
            const float g = gainAt(f);
            const float* from = in + f * inChannels;
            float* to = out + f * outChannels;
            for (uint32_t o = 0; o < outChannels; ++o) {
                const float* row = route.matrix + static_cast<size_t>(o) * inChannels;
                float sum = 0.0f;
                for (uint32_t c = 0; c < inChannels; ++c) sum += row[c] * from[c];
                to[o] += sum * g;
            }
        }
        return;
    }
    if (base >= outChannels) return; // a pair the bus does not have
    if (inChannels == 2 && hasRight) {
        // A stereo channel on its pair, the common case.
        float* to = out + base;
        if (gains) {
            for (int64_t f = 0; f < frames; ++f) {
                const float g = gain * gains[f];
                to[f * outChannels] += in[2 * f] * g;
                to[f * outChannels + 1] += in[2 * f + 1] * g;
            }
        } else {
            for (int64_t f = 0; f < frames; ++f) {
                to[f * outChannels] += in[2 * f] * gain;
                to[f * outChannels + 1] += in[2 * f + 1] * gain;
            }
        }
        return;
    }
    for (int64_t f = 0; f < frames; ++f) {
        const float g = gainAt(f);
        const float* from = in + f * inChannels;
        float* to = out + f * outChannels;
        if (inChannels == 1) {
            // A mono channel feeds both sides of its pair.
            to[base] += from[0] * g;
            if (hasRight) to[base + 1] += from[0] * g;
        } else if (route.downmix && inChannels > 2) {
            float left = 0.0f;
            float right = 0.0f;
            for (uint32_t c = 0; c < inChannels; c += 2) left += from[c];
            for (uint32_t c = 1; c < inChannels; c += 2) right += from[c];
            to[base] += left / static_cast<float>((inChannels + 1) / 2) * g;
            if (hasRight) to[base + 1] += right / static_cast<float>(inChannels / 2) * g;
        } else {
            for (uint32_t c = 0; c < inChannels && base + c < outChannels; ++c) to[base + c] += from[c] * g;
        }
    }
}

} // namespace kestrova::sound::internal
