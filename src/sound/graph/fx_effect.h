#pragma once
// TEffect: an effect of ChannelSetFX, run as a DSP of the channel's chain (so effects and DSPs
// share one order of priorities). Parameters set on the control side reach the render path
// through a triple buffer; whatever an effect allocates, it allocates there.

#include "sound/graph/triple_buffer.h"
#include "sound/fx_parameters.h"
#include "sound/sound_constants.h"

#include <cstdint>
#include <mutex>

namespace kestrova::sound::internal {

class TChannel;

class TEffect {
public:
    TEffect(const TChannel& channel);
    virtual ~TEffect() = default;

    // Control side: false for parameters out of range.
    virtual bool SetParameters(const void* parameters) = 0;
    // Render path: frames interleaved frames in place.
    virtual void Process(float* samples, uint32_t frames) = 0;

    // The DSP procedure every effect runs through.
    static void Run(HDSP dsp, HSTREAM channel, void* buffer, uint32_t length, void* user);

protected:
    // Whether channel c is selected by a selector (0 and BFX_CHANALL: all).
    static bool Selects(int32_t selector, uint32_t c) {
        return selector == 0 || selector == BFX_CHANALL || (c < 31 && (selector & (1 << c)) != 0);
    }

    const TChannel& m_channel;
    const uint32_t m_channels;
    const uint32_t m_rate;
    std::mutex m_setLock; // one writer of the parameters at a time
};

} // namespace kestrova::sound::internal
