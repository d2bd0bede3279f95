#pragma once
// THeardLevels: the peaks of the last blocks a played channel gave its output, each with the
// output frames it fills, so that a level query reports the block at the ear now (the output's
// rendered frames less its latency) rather than what was rendered last. One render thread
// writes; any thread reads without a lock and, should a block be replaced under it, reports
// silence for that query.

#include <atomic>
#include <cstdint>

namespace kestrova::sound::internal {

class THeardLevels {
public:
    // Render path: the peaks of frames float frames that fill output frames from outputFrame on.
    void Record(int64_t outputFrame, const float* samples, int64_t frames, uint32_t channels);
    // Any thread: the peaks (left, right) of the block holding output frame; 0 when none does.
    void At(int64_t frame, float peaks[2]) const;

private:
    struct TEntry {
        std::atomic<int64_t> from{0};
        std::atomic<int64_t> to{0};
        std::atomic<float> left{0.0f};
        std::atomic<float> right{0.0f};
    };
    // Blocks of up to 1024 frames: well over the latency of any output.
    static constexpr uint64_t kEntries = 64;

    TEntry m_entries[kEntries];
    std::atomic<uint64_t> m_count{0};
};

} // namespace kestrova::sound::internal
