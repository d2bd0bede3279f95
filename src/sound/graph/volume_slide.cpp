/*
 * Scales samples by a volume that is either set at once or ramped linearly over a number of
 * frames. The control side writes a request into atomics under a sequence counter, and Apply looks
 * for a new one once, at the start of its block. When a ramp reaches its end, Apply raises the
 * slide sync and stores the sequence that IsSliding compares.
 */
#include "sound/graph/volume_slide.h"

namespace kestrova::sound::internal {

namespace {
// The sequence is odd while the fields are being written and even again afterwards, as in 4, 5, 6.
// It is advanced by a plain load and store, so callers must hold m_controlLock.
void WriteRequest(std::atomic<uint32_t>& sequence, auto&& write) {
    const uint32_t at = sequence.load(std::memory_order_relaxed);
    sequence.store(at + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    write();
    sequence.store(at + 2, std::memory_order_release);
}
} // namespace

void TVolumeSlide::Set(float value) {
    std::lock_guard guard(m_controlLock);
    m_current.store(value, std::memory_order_relaxed);
    WriteRequest(m_sequence, [&] {
        m_kind.store(kSet, std::memory_order_relaxed);
        m_target.store(value, std::memory_order_relaxed);
        m_frames.store(0, std::memory_order_relaxed);
    });
}

void TVolumeSlide::Slide(float target, int64_t frames, TSyncList& syncs) {
    if (frames <= 0) {
        Set(target);
        syncs.Raise(SYNC_SLIDE, 0, 0, nullptr);
        return;
    }
    std::lock_guard guard(m_controlLock);
    WriteRequest(m_sequence, [&] {
        m_kind.store(kSlide, std::memory_order_relaxed);
        m_target.store(target, std::memory_order_relaxed);
        m_frames.store(frames, std::memory_order_relaxed);
    });
}

bool TVolumeSlide::IsSliding() const {
    const uint32_t sequence = m_sequence.load(std::memory_order_acquire);
    // A slide counts as running from the moment it is requested, even before Apply has taken it.
    return m_kind.load(std::memory_order_acquire) == kSlide && m_finished.load(std::memory_order_acquire) != sequence;
}

void TVolumeSlide::TakeRequest() {
    const uint32_t sequence = m_sequence.load(std::memory_order_acquire);
    if (sequence == m_seen || (sequence & 1u)) return;
    const uint32_t kind = m_kind.load(std::memory_order_relaxed);
    const float target = m_target.load(std::memory_order_relaxed);
    const int64_t frames = m_frames.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // An unchanged sequence proves that the three values belong to one request. Otherwise m_seen
    // stays as it was, so the next Apply tries again.
    if (m_sequence.load(std::memory_order_relaxed) != sequence) return; // being rewritten: next block
    m_seen = sequence;
    if (kind == kSet) {
        m_sliding = false;
        m_current.store(target, std::memory_order_relaxed);
        return;
    }
    m_sliding = true;
    m_from = m_current.load(std::memory_order_relaxed);
    m_to = target;
    m_length = frames;
    m_done = 0;
}

void TVolumeSlide::Apply(float* samples, uint32_t frames, uint32_t channels, TSyncList& syncs,
                         const TSyncTiming* timing) {
    TakeRequest();
    uint32_t f = 0;
    if (m_sliding) {
        for (; f < frames && m_done < m_length; ++f, ++m_done) {
            // From 1 to 0 over 4 frames the gains are 1, 0.75, 0.5 and 0.25; the target itself
            // first applies to the frame after, in the loop at the end.
            const float gain = m_from + (m_to - m_from) * static_cast<float>(static_cast<double>(m_done) / m_length);
            for (uint32_t c = 0; c < channels; ++c) samples[f * channels + c] *= gain;
        }
        if (m_done == m_length) {
            m_sliding = false;
            m_current.store(m_to, std::memory_order_relaxed);
            // Stores the sequence of the slide that ended, not the latest one, so a newer slide
            // requested meanwhile still reads as sliding.
            m_finished.store(m_seen, std::memory_order_release);
            syncs.Raise(SYNC_SLIDE, 0, f, timing);
        } else {
            m_current.store(m_from + (m_to - m_from) * static_cast<float>(static_cast<double>(m_done) / m_length),
                            std::memory_order_relaxed);
        }
    }
    const float volume = m_current.load(std::memory_order_relaxed);
    if (volume == 1.0f) return;
    for (size_t i = static_cast<size_t>(f) * channels; i < static_cast<size_t>(frames) * channels; ++i)
        samples[i] *= volume;
}

} // namespace kestrova::sound::internal
