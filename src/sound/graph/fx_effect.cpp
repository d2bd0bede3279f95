/*
 * Connects effects to a channel's DSP chain: the format is read once at construction, and each
 * callback's buffer is passed to Process.
 */
#include "sound/graph/fx_effect.h"

#include "sound/internal/channel.h"

namespace kestrova::sound::internal {

TEffect::TEffect(const TChannel& channel)
    : m_channel(channel), m_channels(channel.Channels()), m_rate(channel.SampleRate()) {}

void TEffect::Run(HDSP, HSTREAM, void* buffer, uint32_t length, void* user) {
    auto& effect = *static_cast<TEffect*>(user);
    // Bytes to floats to frames: 4096 bytes of stereo are 512 frames.
    effect.Process(static_cast<float*>(buffer), length / 4 / effect.m_channels);
}

} // namespace kestrova::sound::internal
