#pragma once
// TPushChannel: a stream whose data the caller pushes (StreamCreate with STREAMPROC_PUSH,
// StreamPutData). It holds 10 s by default; a put that does not fit drops the oldest data and
// counts it. Putting never waits and never allocates, since record callbacks on real-time threads
// put; one thread puts at a time. A reader that finds the queue empty after data has come
// stalls the stream (SYNC_STALL 0) until more comes (SYNC_STALL 1).

#include "sound/internal/channel.h"

#include <atomic>
#include <memory>

namespace kestrova::sound::internal {

inline constexpr uint32_t CTYPE_STREAM_PUSH = 0x18102;

class TPushChannel final : public TChannel {
public:
    TPushChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, double seconds = 10.0);

    // Queues length bytes in the stream's format (STREAMPROC_END in length: no more after
    // them); the bytes queued now.
    int32_t Put(const void* buffer, uint32_t length);
    int32_t GetAvailable(int32_t& bytes) override;
    uint32_t IsActive() const override;
    // Position 0 empties the queue, so that a reader goes on at the newest data that comes.
    // No other position can be set.
    int32_t SetPosition(int64_t frame) override;
    // Samples dropped by overflows.
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    // The ring is of atomics: a put that overflows may overwrite what a reader is copying, which
    // the reader then notices and reads again.
    void WriteSamples(const float* samples, size_t count);
    size_t Queued() const;

    const size_t m_capacity; // samples
    std::unique_ptr<std::atomic<float>[]> m_ring;
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_read{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_hadData{false};
    bool m_stalled = false; // reader side, under the read lock
};

} // namespace kestrova::sound::internal
