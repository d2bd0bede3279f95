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
    // Runs silence through the new resampler, so that its buffers are grown before a render
    // thread pulls it.
    void Prime();
    // frames frames just given at given, less the priming silence still due: the frames kept.
    int64_t DropPrimingSilence(float* given, int64_t frames);
    // Reads the next chunk of the source, or silence once it has ended; false while it has nothing.
    bool FillInput(TChannel& source);
    // The resampled length of sourceFrames source frames, rounded.
    int64_t OutputFrames(int64_t sourceFrames) const;

    soxr* m_soxr;
    const uint32_t m_fromRate;
    const uint32_t m_toRate;
    const uint32_t m_channels;
    std::vector<float> m_in; // source frames read, not yet taken by the resampler
    int64_t m_inFrames = 0;
    int64_t m_inOffset = 0;
    int64_t m_skipFrames = 0;   // priming silence still to come out
    int64_t m_sourceFrames = 0; // read from the source so far
    int64_t m_givenFrames = 0;  // given out so far, without the priming silence
    int64_t m_endFrames = 0;    // the whole resampled length, once the source has ended
    bool m_sourceEnded = false;
    bool m_ended = false;
};

} // namespace kestrova::sound::internal
