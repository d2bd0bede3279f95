#pragma once
// TSilentOutput: device 0, the no-sound device. A thread of its own renders slices of 10 ms
// against the injectable clock: a slice is rendered only once the clock has passed its end, so
// nothing renders ahead of the clock, and slices missed while the clock jumped or the thread was
// held up are rendered at once. The sound goes nowhere.

#include "core/clock.h"
#include "sound/output/output.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::sound {

class TSilentOutput final : public IOutput {
public:
    explicit TSilentOutput(IClock& clock);
    ~TSilentOutput() override;

    bool Open(uint32_t sampleRate, uint32_t channels) override;
    uint32_t SampleRate() const override { return m_sampleRate; }
    uint32_t Channels() const override { return m_channels; }
    void SetSource(IRenderSource* source) override;
    int64_t LatencyFrames() const override { return 0; }
    // While locked, no slice renders; the slices due meanwhile render after the unlock.
    void LockRender() override;
    void UnlockRender() override;

    IClock& Clock() const { return m_clock; }
    // Frames rendered since Open.
    int64_t Rendered() const { return m_rendered.load(std::memory_order_acquire); }
    // Waits until every slice the clock has passed is rendered.
    void WaitUntilCaughtUp();

    static constexpr uint32_t kSliceMs = 10;

private:
    void Run();
    // Frames of the whole slices the clock has passed since Open.
    int64_t DueFrames() const;

    IClock& m_clock;
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    int64_t m_start = 0;

    std::mutex m_renderLock; // held while a slice renders, so that a source is never cut off mid-slice
    IRenderSource* m_source = nullptr;
    std::vector<float> m_buffer;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::condition_variable m_caughtUp;
    bool m_stopping = false;
    std::atomic<int64_t> m_rendered{0};
    std::atomic<int> m_renderLocks{0};
    std::thread m_thread;
};

} // namespace kestrova::sound
