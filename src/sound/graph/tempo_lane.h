#pragma once
// TTempoLane: one SoundTouch pipeline and the ring it fills, with marks that map the ring's
// samples back to source frames. A tempo stream keeps two lanes: a change of tempo or pitch is
// rendered into the spare one from a source frame a little ahead of the reader, while the reader
// still takes the old one up to that frame.
//
// The producer side (SoundTouch, the ring's writes, the marks) runs under the stream's produce
// lock; the reader side (the ring's reads and the mark walk) under its read lock. The two meet
// only in the ring and the marks' atomics.

#include "sound/internal/channel.h"
#include "sound/internal/float_ring.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace kestrova::sound::internal {

class TTempoLane {
public:
    TTempoLane(uint32_t sampleRate, uint32_t channels, size_t ringSamples);
    ~TTempoLane();
    TTempoLane(const TTempoLane&) = delete;
    TTempoLane& operator=(const TTempoLane&) = delete;

    // Producer, with no reader on this lane: starts afresh at source frame start.
    void Restart(int64_t start, float tempo, float pitch);
    // Producer: the settings for what is rendered from now on.
    void Apply(float tempo, float pitch);
    // Producer: one block of at most in.size() / channels frames from source into the ring (the
    // caller leaves room for it). False once the source has ended and everything was flushed.
    bool ProduceBlock(TChannel& source, std::vector<float>& in, std::vector<float>& out);
    // Producer: the first block end at or after ring sample atLeast, and the source frame it
    // stands for; false when no block ends there yet.
    bool FindBlockEnd(uint64_t atLeast, uint64_t& end, int64_t& sourceFrame) const;
    int64_t Fed() const { return m_fed; }
    uint64_t Written() const { return m_written; }
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    void SetEnded() { m_ended.store(true, std::memory_order_release); }

    TFloatRing& Ring() { return m_ring; }
    const TFloatRing& Ring() const { return m_ring; }

    // Reader: count samples were taken from the ring; the source frame now reached.
    int64_t Consume(size_t count);
    uint64_t ReadSamples() const { return m_read; }

private:
    struct TMark {
        std::atomic<uint64_t> outputEnd{0}; // ring samples written up to the end of the block
        std::atomic<int64_t> sourceEnd{0};  // the source frame that end stands for
    };
    static constexpr size_t kMarks = 512;

    const uint32_t m_channels;
    std::unique_ptr<soundtouch::SoundTouch> m_touch;
    TFloatRing m_ring;
    int64_t m_fed = 0;      // source frames given to SoundTouch (producer)
    uint64_t m_written = 0; // ring samples written (producer)
    bool m_flushed = false; // the source ended and SoundTouch was flushed (producer)
    std::atomic<bool> m_ended{false};

    TMark m_marks[kMarks];
    std::atomic<uint64_t> m_markCount{0};
    // Reader side.
    uint64_t m_read = 0;       // ring samples read
    uint64_t m_markRead = 0;   // the first mark not yet passed
    uint64_t m_prevOutput = 0; // the last passed mark, or the lane's start
    int64_t m_prevSource = 0;
};

} // namespace kestrova::sound::internal
