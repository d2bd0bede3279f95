#pragma once
// Splitters: several decoding streams reading one decoding source. The source's samples go into
// one ring (CONFIG_SPLIT_BUFFER, 2 s by default) that every splitter reads at its own pace. The
// leading reader pulls the source and never waits for the others; a reader that falls more than
// the ring behind the newest samples jumps to half the ring behind them and counts a skip.
// The ring has one writer at a time (the reader that pulls, under the pull lock) and is read
// without any lock, so a real-time reader never loses a block to another reader copying; it
// only goes without what it would have to pull while another reader is pulling.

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
    // skips). The count: what the ring holds from at on when a real-time reader finds another
    // one pulling, 0 when nothing is there yet, -1 once the source has ended and at has reached
    // its end.
    int64_t Read(int64_t& at, float* out, int64_t frames, std::atomic<uint32_t>& skips);
    int64_t Written() const { return m_written.load(std::memory_order_acquire); }

private:
    const std::shared_ptr<TChannel> m_source;
    const uint32_t m_channels;
    const int64_t m_ringFrames;
    // Pulls the source until written reaches target or the source ends (the pull lock held).
    void Pull(int64_t target);
    // Copies count frames from at; false when the writer overwrote some of them meanwhile.
    bool Copy(int64_t at, float* out, int64_t count) const;

    std::mutex m_pullLock; // the one writer; real-time readers only try it
    std::unique_ptr<std::atomic<float>[]> m_ring;
    std::vector<float> m_pull; // one chunk from the source (pull lock)
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_writing{0}; // the end of the frames the writer is putting in
    std::atomic<bool> m_ended{false};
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
