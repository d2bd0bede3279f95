#pragma once
// TResampler: takes a channel's samples to another rate with libsoxr (high quality). Made on the
// control side with all its memory; Pull runs on the render path.

#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace kestrova::sound::internal {

class TChannel;

class TResampler {
public:
    // Null when libsoxr refuses the rates.
    static std::unique_ptr<TResampler> Create(uint32_t fromRate, uint32_t toRate, uint32_t channels);
    ~TResampler();
    TResampler(const TResampler&) = delete;
    TResampler& operator=(const TResampler&) = delete;

    // Up to frames frames at the new rate, read from source as needed: the count (0 while the
    // source has nothing), or -1 once the source has ended and everything was given out.
    int64_t Pull(TChannel& source, float* out, int64_t frames);
    // Source frames that a pull of frames output frames takes, rounded up.
    int64_t SourceFrames(int64_t frames) const;

private:
    TResampler(soxr* resampler, uint32_t fromRate, uint32_t toRate, uint32_t channels);

    soxr* m_soxr;
    const uint32_t m_fromRate;
    const uint32_t m_toRate;
    const uint32_t m_channels;
    std::vector<float> m_in; // source frames read, not yet taken by the resampler
    int64_t m_inFrames = 0;
    int64_t m_inOffset = 0;
    bool m_sourceEnded = false;
    bool m_ended = false;
};

} // namespace kestrova::sound::internal
