#include "sound/graph/heard_levels.h"

#include "sound/internal/level_pack.h"

namespace kestrova::sound::internal {

void THeardLevels::Record(int64_t outputFrame, const float* samples, int64_t frames, uint32_t channels) {
    float peaks[2] = {0.0f, 0.0f};
    AccumulatePeaks(samples, frames, channels, peaks);
    const uint64_t count = m_count.load(std::memory_order_relaxed);
    TEntry& entry = m_entries[count % kEntries];
    // The entry leaves the readers' range first, so that a reader never takes new peaks for old frames.
    entry.to.store(outputFrame, std::memory_order_relaxed);
    entry.from.store(outputFrame, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    entry.left.store(peaks[0], std::memory_order_relaxed);
    entry.right.store(peaks[1], std::memory_order_relaxed);
    entry.to.store(outputFrame + frames, std::memory_order_release);
    m_count.store(count + 1, std::memory_order_release);
}

void THeardLevels::At(int64_t frame, float peaks[2]) const {
    peaks[0] = peaks[1] = 0.0f;
    const uint64_t count = m_count.load(std::memory_order_acquire);
    for (uint64_t i = count; i > 0 && i + kEntries > count; --i) {
        const TEntry& entry = m_entries[(i - 1) % kEntries];
        const int64_t to = entry.to.load(std::memory_order_acquire);
        const int64_t from = entry.from.load(std::memory_order_relaxed);
        if (frame >= to) return; // nothing of the channel was rendered for that frame
        if (frame < from) continue;
        const float left = entry.left.load(std::memory_order_relaxed);
        const float right = entry.right.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // Replaced meanwhile: the frames no longer match.
        if (entry.to.load(std::memory_order_relaxed) != to) return;
        peaks[0] = left;
        peaks[1] = right;
        return;
    }
}

} // namespace kestrova::sound::internal
