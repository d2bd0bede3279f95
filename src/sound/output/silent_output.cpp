/*
 * Pulls a source at the pace of a clock and drops what it renders. Open registers a clock listener
 * and starts the thread; Run renders until the count reaches DueFrames, reports that through
 * m_caughtUp and sleeps on m_wake. m_renderLock covers the source and the slice under way,
 * m_wakeLock the sleeping and stopping.
 */
#include "sound/output/silent_output.h"

#include "sound/realtime_thread.h"

#include <algorithm>

namespace kestrova::sound {

TSilentOutput::TSilentOutput(IClock& clock) : m_clock(clock) {}

TSilentOutput::~TSilentOutput() {
    m_clock.RemoveAdvanceListener(this);
    {
        std::lock_guard guard(m_wakeLock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool TSilentOutput::Open(uint32_t sampleRate, uint32_t channels) {
    // A running thread means it is open already; rate and buffer must not change under it.
    if (m_thread.joinable() || sampleRate == 0 || channels == 0 || channels > 32) return false;
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_buffer.assign(static_cast<size_t>(sampleRate * kSliceMs / 1000) * channels, 0.0f);
    m_start = m_clock.TickCount64();
    m_clock.AddAdvanceListener(this, [this] {
        std::lock_guard guard(m_wakeLock);
        m_wake.notify_all();
    });
    m_thread = std::thread([this] { Run(); });
    return true;
}

void TSilentOutput::LockRender() {
    // The count holds renders off, not the mutex, which is let go on return. It rises first, so
    // Run, checking it under the mutex, sees it or has finished its slice.
    m_renderLocks.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard wait(m_renderLock); // for a slice under way
}

void TSilentOutput::UnlockRender() {
    if (m_renderLocks.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard guard(m_wakeLock);
    m_wake.notify_all();
}

void TSilentOutput::SetSource(IRenderSource* source) {
    std::lock_guard guard(m_renderLock);
    m_source = source;
}

int64_t TSilentOutput::DueFrames() const {
    // Division drops the unfinished slice: 25 ms at 48000 Hz gives 2 slices, 960 frames.
    const int64_t slices = (m_clock.TickCount64() - m_start) / kSliceMs;
    return slices * (m_sampleRate * kSliceMs / 1000);
}

void TSilentOutput::WaitUntilCaughtUp() {
    // Taken once, so a clock that runs on does not prolong the wait.
    const int64_t due = DueFrames();
    std::unique_lock guard(m_wakeLock);
    m_wake.notify_all();
    m_caughtUp.wait(guard, [&] { return m_stopping || Rendered() >= due; });
}

void TSilentOutput::Run() {
    RequestRenderScheduling();
    const auto slice = static_cast<uint32_t>(m_sampleRate * kSliceMs / 1000);
    for (;;) {
        while (Rendered() + slice <= DueFrames()) {
            std::lock_guard guard(m_renderLock);
            if (m_renderLocks.load(std::memory_order_acquire) > 0) break;
            if (m_source) {
                m_source->Prepare(slice); // no device waits here, so the sources may fill up first
                TRealTimeScope realTime;
                m_source->Render(m_buffer.data(), slice);
            }
            // Slices without a source count too, or they would all fall due when one is attached.
            m_rendered.fetch_add(slice, std::memory_order_acq_rel);
        }
        std::unique_lock guard(m_wakeLock);
        m_caughtUp.notify_all();
        if (m_stopping) return;
        // Woken by a jump of a manual clock; a running clock is looked at every slice.
        m_wake.wait_for(guard, std::chrono::milliseconds(kSliceMs));
        if (m_stopping) return;
    }
}

} // namespace kestrova::sound
