/*
 * Cuts a request into blocks of at most 1024 frames; each is prepared, rendered and passed to the
 * clock before the next begins, so a source sees the time move between blocks. Open has to succeed
 * first, because Render sizes its buffer by the channel count and divides by the rate.
 */
#include "sound/output/offline_output.h"

#include "sound/realtime_thread.h"

#include <algorithm>

namespace kestrova::sound {

bool TOfflineOutput::Open(uint32_t sampleRate, uint32_t channels) {
    if (sampleRate == 0 || channels == 0 || channels > 32) return false;
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_rendered = 0;
    m_clockMs = 0;
    return true;
}

std::vector<float> TOfflineOutput::Render(uint32_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * m_channels, 0.0f);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t block = std::min(kBlockFrames, frames - done);
        std::lock_guard rendering(m_renderLock);
        IRenderSource* source = m_source.load(std::memory_order_acquire);
        if (source) {
            source->Prepare(block);
            TRealTimeScope realTime;
            source->Render(out.data() + static_cast<size_t>(done) * m_channels, block);
            CountRealTimeBlock();
        }
        done += block;
        m_rendered += block;
        // Whole milliseconds of rendered time, so that the clock never runs ahead of the sound.
        const int64_t ms = m_rendered * 1000 / m_sampleRate;
        // At 44100 Hz the blocks end at 23, 46, 69 and 92 ms; taking differences of the running
        // total keeps rounding from adding up.
        if (m_clock && ms > m_clockMs) m_clock->Advance(ms - m_clockMs);
        m_clockMs = ms;
    }
    return out;
}

} // namespace kestrova::sound
