#pragma once
// TOfflineOutput: an output that renders only when asked. Render(N) first lets the sources
// buffer what N frames need (waiting is allowed there), then renders them as a device callback
// would, marked real-time, and advances the clock given (if any) by N / rate.

#include "core/clock.h"
#include "sound/output/output.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrova::sound {

class TOfflineOutput final : public IOutput {
public:
    explicit TOfflineOutput(TManualClock* clock = nullptr) : m_clock(clock) {}

    bool Open(uint32_t sampleRate, uint32_t channels) override;
    uint32_t SampleRate() const override { return m_sampleRate; }
    uint32_t Channels() const override { return m_channels; }
    void SetSource(IRenderSource* source) override { m_source.store(source, std::memory_order_release); }
    int64_t LatencyFrames() const override { return m_latency.load(std::memory_order_relaxed); }
    void SetLatencyFrames(int64_t frames) { m_latency.store(frames, std::memory_order_relaxed); }

    void LockRender() override { m_renderLock.lock(); }
    void UnlockRender() override { m_renderLock.unlock(); }

    // Renders frames frames (silence without a source) and returns them interleaved.
    std::vector<float> Render(uint32_t frames);
    // Frames rendered since Open.
    int64_t Rendered() const { return m_rendered; }

private:
    static constexpr uint32_t kBlockFrames = 1024;

    TManualClock* m_clock;
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    std::atomic<IRenderSource*> m_source{nullptr};
    std::recursive_mutex m_renderLock; // held while a block renders, and while the render is locked
    std::atomic<int64_t> m_latency{0};
    int64_t m_rendered = 0;
    int64_t m_clockMs = 0; // milliseconds already handed to the clock
};

} // namespace kestrova::sound
