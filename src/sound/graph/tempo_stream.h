#pragma once
// TTempoChannel: a decoding source played faster or slower (ATTRIB_TEMPO, percent) and higher or
// lower (ATTRIB_TEMPO_PITCH, semitones) through SoundTouch. SoundTouch runs in the read-ahead
// stage (the pool's workers, or in place on an ordinary reader's thread), never on a real-time
// reader, which only takes the ring.
//
// A change while reading is rendered into a second lane from the source frame of a block end a
// little ahead of the reader; the reader takes the old lane up to that block end and goes on in
// the new one, so the change is heard within that distance and without a gap. Should the reader
// reach the block end before the new lane is ready, the change goes into the old lane instead
// and is heard after what that lane holds (at most its ring, 250 ms).
//
// Position, length and syncs are in source frames: every block the producer writes carries the
// source position its end stands for, and the reader maps what it has read through these marks.
//
// An inline jump (the cue-mode loop) is asked for by the reader and done by the producer: it
// moves the source and starts the lanes afresh there. What the lanes held is from before the jump,
// so the reader takes nothing until then; the render hears that as a short gap (until the next
// fill, about one read-ahead wake-up) at each jump.

#include "sound/internal/channel.h"
#include "sound/graph/tempo_lane.h"
#include "sound/internal/read_ahead_pool.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kestrova::sound::internal {

inline constexpr uint32_t CTYPE_STREAM_TEMPO = 0x1F200;

class TTempoChannel final : public TChannel, public IReadAhead {
public:
    TTempoChannel(std::shared_ptr<TChannel> source, uint32_t flags);
    ~TTempoChannel() override;

    int32_t GetLength(int64_t& frames) const override { return m_source->GetLength(frames); }
    int32_t SetPosition(int64_t frame) override;
    uint32_t IsActive() const override;
    int32_t GetAvailable(int32_t& bytes) override;
    void FillAhead() override;
    void Prefill(int64_t frames) override;
    void Stop() override;
    bool CountsOwnPosition() const override { return true; }
    int64_t FramesForPositionStep(int64_t positionFrames) const override;
    int32_t JumpInline(int64_t frame) override;
    int32_t SetExtraAttribute(uint32_t attribute, float value) override;
    int32_t GetExtraAttribute(uint32_t attribute, float& value) const override;

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    // The hand-over between the lanes: pending while the producer renders the new lane, ready
    // once it may be taken, cancelled by a reader that reached the block end first.
    enum : uint32_t { kIdle, kPending, kReady, kCancelled };

    // Producer side, m_produceLock held.
    // One block into the producer's lane; false at the end of the source.
    bool Produce();
    // Takes a changed tempo or pitch, through the second lane when the reader is far enough behind.
    void TakeSettings();
    TTempoLane& WriteLane() const { return *m_lanes[m_writeLane.load(std::memory_order_relaxed)]; }
    // Both lanes from source frame frame, with the present settings (the read lock held, or a
    // jump pending so that no reader touches them).
    void RestartLanes(int64_t frame);
    // Does the reader's pending jump, if any.
    void TakeJump();
    bool JumpPending() const {
        return m_jumpsAsked.load(std::memory_order_acquire) != m_jumpsTaken.load(std::memory_order_acquire);
    }

    // Reader side, read lock held: up to count samples, across a hand-over.
    size_t ReadLanes(float* out, size_t count);
    TTempoLane& ReadLane() const { return *m_lanes[m_readLane.load(std::memory_order_relaxed)]; }

    std::shared_ptr<TChannel> m_source;
    const bool m_freeSource;
    std::mutex m_produceLock; // the lanes' producer sides and the source reads
    std::vector<float> m_in;
    std::vector<float> m_out;
    std::unique_ptr<TTempoLane> m_lanes[2];
    std::atomic<uint32_t> m_writeLane{0}; // changed by the producer only
    std::atomic<uint32_t> m_readLane{0};
    std::atomic<uint32_t> m_handOver{kIdle};
    std::atomic<uint64_t> m_handOverAt{0}; // ring samples of the read lane where the reader moves on
    std::atomic<uint64_t> m_readClaim{0};  // the reader may read its lane up to here
    std::atomic<float> m_tempo{0.0f};
    std::atomic<float> m_pitch{0.0f};
    std::atomic<uint32_t> m_settingsChanged{0};
    uint32_t m_settingsTaken = 0; // producer
    // The reader's inline jumps: the frame of the last one asked, and how many were asked and taken.
    std::atomic<int64_t> m_jumpTo{0};
    std::atomic<uint32_t> m_jumpsAsked{0};
    std::atomic<uint32_t> m_jumpsTaken{0};
};

} // namespace kestrova::sound::internal
