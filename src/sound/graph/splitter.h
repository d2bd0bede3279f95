#pragma once
// Splitters: several decoding streams reading one decoding source. The source's samples go into
// one ring (CONFIG_SPLIT_BUFFER, 2 s by default) that every splitter reads at its own pace. The
// leading reader pulls the source and never waits for the others; a reader that falls more than
// the ring behind the newest samples jumps to half the ring behind them and counts a skip.

#include "sound/internal/channel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::sound::internal {

// The ring one source shares with its splitters.
class TSplitSource {
public:
    TSplitSource(std::shared_ptr<TChannel> source, int64_t ringFrames);

    // The one of source, made on first use.
    static std::shared_ptr<TSplitSource> Of(const std::shared_ptr<TChannel>& source, int64_t ringFrames);

    TChannel& Source() const { return *m_source; }
    // Copies up to frames frames from frame at on into out, pulling the source as far as needed.
    // at moves to where the copy ended (after a jump when the reader fell behind, counted in
    // skips). The count, 0 when nothing is there yet (or the ring is busy on a real-time thread),
    // -1 once the source has ended and at has reached its end.
    int64_t Read(int64_t& at, float* out, int64_t frames, std::atomic<uint32_t>& skips);
    int64_t Written() const { return m_written.load(std::memory_order_acquire); }

private:
    const std::shared_ptr<TChannel> m_source;
    const uint32_t m_channels;
    const int64_t m_ringFrames;
    std::mutex m_lock; // the ring and the pull; real-time readers only try it
    std::vector<float> m_ring;
    std::vector<float> m_pull; // one chunk from the source
    std::atomic<int64_t> m_written{0};
    bool m_ended = false;
};

class TSplitChannel final : public TChannel {
public:
    TSplitChannel(std::shared_ptr<TSplitSource> shared, uint32_t flags);

    int32_t GetAvailable(int32_t& bytes) override;
    uint32_t IsActive() const override;
    void Prefill(int64_t frames) override;
    // How often this reader fell behind and jumped.
    uint32_t Skips() const { return m_skips.load(std::memory_order_relaxed); }

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    const std::shared_ptr<TSplitSource> m_shared;
    int64_t m_at; // source frame of the next read (read lock)
    std::atomic<int64_t> m_atSeen;
    std::atomic<bool> m_ended{false};
    std::atomic<uint32_t> m_skips{0};
};

} // namespace kestrova::sound::internal
