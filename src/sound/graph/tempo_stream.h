#pragma once
// TTempoChannel: a decoding source played faster or slower (ATTRIB_TEMPO, percent) and higher or
// lower (ATTRIB_TEMPO_PITCH, semitones) through SoundTouch. SoundTouch runs in the read-ahead
// stage (the pool's workers, or in place on an ordinary reader's thread), never on a real-time
// reader, which only takes the ring. A change is taken by the producer at its next block, so the
// ring runs on without a gap and the new tempo is heard within the ring's length.
//
// Position, length and syncs are in source frames: every block the producer writes carries the
// source position its end stands for, and the reader maps what it has read through these marks.

#include "sound/internal/channel.h"
#include "sound/internal/float_ring.h"
#include "sound/internal/read_ahead_pool.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace soundtouch {
class SoundTouch;
}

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
    int32_t SetExtraAttribute(uint32_t attribute, float value) override;
    int32_t GetExtraAttribute(uint32_t attribute, float& value) const override;

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    struct TMark {
        std::atomic<uint64_t> outputEnd{0}; // ring samples written up to the end of the block
        std::atomic<int64_t> sourceEnd{0};  // the source frame that end stands for
    };
    static constexpr size_t kMarks = 512;

    // Producer side, m_produceLock held: one block into the ring; false at the end of the source.
    bool ProduceBlock();
    void ApplySettings();

    std::shared_ptr<TChannel> m_source;
    const bool m_freeSource;
    std::mutex m_produceLock; // SoundTouch, the source reads and the producer side of the ring
    std::unique_ptr<soundtouch::SoundTouch> m_touch;
    std::vector<float> m_in;
    std::vector<float> m_out;
    TFloatRing m_ring;
    int64_t m_fed = 0;        // source frames given to SoundTouch (producer)
    uint64_t m_written = 0;   // ring samples written (producer)
    bool m_flushed = false;   // the source ended and SoundTouch was flushed (producer)
    std::atomic<bool> m_ended{false};
    std::atomic<float> m_tempo{0.0f};
    std::atomic<float> m_pitch{0.0f};
    std::atomic<uint32_t> m_settingsChanged{0};
    uint32_t m_settingsTaken = 0; // producer

    TMark m_marks[kMarks];
    std::atomic<uint64_t> m_markCount{0};
    // Reader side (read lock).
    uint64_t m_read = 0;          // ring samples read
    uint64_t m_markRead = 0;      // the first mark not yet passed
    uint64_t m_prevOutput = 0;    // the last passed mark, or the segment's start
    int64_t m_prevSource = 0;
};

} // namespace kestrova::sound::internal
