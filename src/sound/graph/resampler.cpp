#include "sound/graph/resampler.h"

#include "sound/internal/channel.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kestrova::sound::internal {

namespace {
constexpr int64_t kSourceChunkFrames = 1024;
// libsoxr grows its buffers the first time a block needs more room. Silence of this length, fed
// and drained in blocks far larger than any pull, makes them large enough on the control side.
constexpr int64_t kPrimeFrames = 32768;
constexpr int64_t kPrimeInFrames = 8192;
constexpr int64_t kPrimeOutFrames = 16384;
} // namespace

std::unique_ptr<TResampler> TResampler::Create(uint32_t fromRate, uint32_t toRate, uint32_t channels) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1); // no threads of its own on the render path
    soxr_t resampler = soxr_create(fromRate, toRate, channels, &error, &io, &quality, &runtime);
    if (error || !resampler) return nullptr;
    std::unique_ptr<TResampler> made(new TResampler(resampler, fromRate, toRate, channels));
    made->Prime();
    return made;
}

void TResampler::Prime() {
    // A whole number of rate units, so that the silence's resampled length is whole frames too.
    const int64_t common = std::gcd(static_cast<int64_t>(m_fromRate), static_cast<int64_t>(m_toRate));
    const int64_t unitIn = m_fromRate / common;
    const int64_t unitOut = m_toRate / common;
    const int64_t units = std::max<int64_t>(1, (kPrimeFrames + unitIn - 1) / unitIn);
    const std::vector<float> zeros(static_cast<size_t>(kPrimeInFrames) * m_channels, 0.0f);
    std::vector<float> drained(static_cast<size_t>(kPrimeOutFrames) * m_channels);
    int64_t given = 0;
    for (int64_t fed = 0; fed < units * unitIn;) {
        const int64_t chunk = std::min(kPrimeInFrames, units * unitIn - fed);
        size_t out = 0;
        soxr_process(m_soxr, zeros.data(), static_cast<size_t>(chunk), nullptr, drained.data(),
                     static_cast<size_t>(kPrimeOutFrames), &out);
        fed += chunk;
        given += static_cast<int64_t>(out);
        while (out > 0) {
            // A zero-length input only takes out what the resampler already holds.
            soxr_process(m_soxr, zeros.data(), 0, nullptr, drained.data(), static_cast<size_t>(kPrimeOutFrames), &out);
            given += static_cast<int64_t>(out);
        }
    }
    // The silence still held comes out first; it is dropped, so the source starts at its own frame 0.
    m_skipFrames = std::max<int64_t>(0, units * unitOut - given);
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
        if (m_sourceEnded && m_givenFrames >= m_endFrames) {
            // The source's end is told when the tail it leaves here has been given out.
            m_ended = true;
            source.TellEnd();
            break;
        }
        if (m_inFrames == 0) {
            if (!FillInput(source)) break; // nothing buffered now: the rest comes later
            continue;
        }
        const int64_t want = m_sourceEnded ? std::min(frames - done, m_endFrames - m_givenFrames) : frames - done;
        size_t taken = 0;
        size_t given = 0;
        soxr_process(m_soxr, m_in.data() + m_inOffset * m_channels, static_cast<size_t>(m_inFrames), &taken,
                     out + done * m_channels, static_cast<size_t>(want), &given);
        m_inOffset += static_cast<int64_t>(taken);
        m_inFrames -= static_cast<int64_t>(taken);
        const int64_t kept = DropPrimingSilence(out + done * m_channels, static_cast<int64_t>(given));
        m_givenFrames += kept;
        done += kept;
    }
    return done == 0 && m_ended ? -1 : done;
}

bool TResampler::FillInput(TChannel& source) {
    if (!m_sourceEnded) {
        const int64_t got = source.RenderFloat(m_in.data(), kSourceChunkFrames, nullptr, false);
        if (got == 0) return false;
        if (got > 0) {
            m_inFrames = got;
            m_inOffset = 0;
            m_sourceFrames += got;
            return true;
        }
        // The tail is pushed out with silence fed like any input, not with the library's flush: a
        // flush takes blocks of its own size, and growing buffers for them would allocate here.
        m_sourceEnded = true;
        m_endFrames = OutputFrames(m_sourceFrames);
        std::fill(m_in.begin(), m_in.end(), 0.0f);
    }
    m_inFrames = kSourceChunkFrames;
    m_inOffset = 0;
    return true;
}

int64_t TResampler::OutputFrames(int64_t sourceFrames) const {
    // Split so that a day of input at a high rate cannot overflow the product.
    const int64_t whole = sourceFrames / m_fromRate;
    const int64_t part = sourceFrames % m_fromRate;
    return whole * m_toRate + (part * m_toRate + m_fromRate / 2) / m_fromRate;
}

int64_t TResampler::DropPrimingSilence(float* given, int64_t frames) {
    const int64_t drop = std::min(m_skipFrames, frames);
    if (drop == 0) return frames;
    std::memmove(given, given + drop * m_channels, static_cast<size_t>((frames - drop) * m_channels) * sizeof(float));
    m_skipFrames -= drop;
    return frames - drop;
}

} // namespace kestrova::sound::internal
