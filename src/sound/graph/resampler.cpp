#include "sound/graph/resampler.h"

#include "sound/internal/channel.h"

#include <soxr.h>

namespace kestrova::sound::internal {

namespace {
constexpr int64_t kSourceChunkFrames = 1024;
}

std::unique_ptr<TResampler> TResampler::Create(uint32_t fromRate, uint32_t toRate, uint32_t channels) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1); // no threads of its own on the render path
    soxr_t resampler = soxr_create(fromRate, toRate, channels, &error, &io, &quality, &runtime);
    if (error || !resampler) return nullptr;
    return std::unique_ptr<TResampler>(new TResampler(resampler, fromRate, toRate, channels));
}

TResampler::TResampler(soxr* resampler, uint32_t fromRate, uint32_t toRate, uint32_t channels)
    : m_soxr(resampler), m_fromRate(fromRate), m_toRate(toRate), m_channels(channels),
      m_in(static_cast<size_t>(kSourceChunkFrames) * channels, 0.0f) {}

TResampler::~TResampler() { soxr_delete(m_soxr); }

int64_t TResampler::SourceFrames(int64_t frames) const {
    return (frames * m_fromRate + m_toRate - 1) / m_toRate;
}

int64_t TResampler::Pull(TChannel& source, float* out, int64_t frames) {
    if (m_ended) return -1;
    int64_t done = 0;
    while (done < frames) {
        if (m_inFrames == 0 && !m_sourceEnded) {
            // The source's end is told when the tail it leaves here has been given out.
            const int64_t got = source.RenderFloat(m_in.data(), kSourceChunkFrames, nullptr, false);
            if (got < 0) m_sourceEnded = true;
            if (got == 0) break; // nothing buffered now: the rest comes later
            m_inFrames = std::max<int64_t>(got, 0);
            m_inOffset = 0;
        }
        size_t taken = 0;
        size_t given = 0;
        // Once the source has ended, a null input lets the resampler give out its tail.
        const bool flushing = m_sourceEnded && m_inFrames == 0;
        const float* in = flushing ? nullptr : m_in.data() + m_inOffset * m_channels;
        soxr_process(m_soxr, in, static_cast<size_t>(m_inFrames), &taken, out + done * m_channels,
                     static_cast<size_t>(frames - done), &given);
        m_inOffset += static_cast<int64_t>(taken);
        m_inFrames -= static_cast<int64_t>(taken);
        done += static_cast<int64_t>(given);
        if (flushing && given == 0) {
            m_ended = true;
            source.TellEnd();
            break;
        }
    }
    return done == 0 && m_ended ? -1 : done;
}

} // namespace kestrova::sound::internal
