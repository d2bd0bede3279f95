#pragma once
// How a channel's samples are added into a wider (or narrower) bus: a speaker pair, a fold of
// every channel into that pair, or a matrix. Render path: no allocation, no lock.

#include <cstdint>

namespace kestrova::sound::internal {

struct TRoute {
    uint32_t base = 0;               // first output channel of the target pair
    bool downmix = false;            // even channels averaged into the left, odd into the right
    const float* matrix = nullptr;   // output channels rows by input channels columns, or null
};

// The first output channel of speaker pair (flags shifted right by 24): pair n is 2n - 2 and
// 2n - 1, pair 0 the bus's first two.
uint32_t PairBase(uint32_t speakerFlags);

// Adds frames frames of in (inChannels interleaved) into out (outChannels interleaved), each
// frame scaled by gain and, where gains is given, by gains[frame].
void MixRouted(const float* in, uint32_t inChannels, int64_t frames, float* out, uint32_t outChannels,
               const TRoute& route, float gain, const float* gains);

} // namespace kestrova::sound::internal
