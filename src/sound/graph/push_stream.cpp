/*
 * Queues float samples in a ring between one putting thread and a reader, with no lock between the
 * two. Put converts the caller's bytes in passes and WriteSamples stores them at the written mark;
 * ReadFrames copies from the read mark, then claims what it copied by moving that mark. Both marks
 * count samples since the start and are reduced modulo the capacity for indexing, so their
 * difference is the fill. An overflowing put and SetPosition discard data by moving the read mark
 * forward.
 */
#include "sound/graph/push_stream.h"

#include "sound/graph/sync_list.h"

#include <algorithm>

namespace kestrova::sound::internal {

namespace {
constexpr size_t kConvertSamples = 1024;
}

// The capacity is a whole number of frames, at least one, so that dropping never splits a frame:
// 10 s of 44100 Hz stereo is 882000 samples.
TPushChannel::TPushChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, double seconds)
    : TChannel(sampleRate, channels, flags, CTYPE_STREAM_PUSH),
      m_capacity(std::max<size_t>(channels, static_cast<size_t>(seconds * sampleRate) * channels)),
      m_ring(new std::atomic<float>[m_capacity]) {
    for (size_t i = 0; i < m_capacity; ++i) m_ring[i].store(0.0f, std::memory_order_relaxed);
}

size_t TPushChannel::Queued() const {
    return static_cast<size_t>(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

int32_t TPushChannel::Put(const void* buffer, uint32_t length) {
    const bool end = (length & STREAMPROC_END) != 0;
    length &= ~STREAMPROC_END;
    const uint32_t frames = length / BytesPerFrame();
    const auto* in = static_cast<const uint8_t*>(buffer);
    float converted[kConvertSamples];
    // Passes let the conversion use a fixed stack buffer: 1200 stereo frames go as 512, 512 and
    // 176.
    const uint32_t framesPerPass = std::max<uint32_t>(1, kConvertSamples / Channels());
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(framesPerPass, frames - done);
        Accept(in + static_cast<size_t>(done) * BytesPerFrame(), n, converted);
        WriteSamples(converted, static_cast<size_t>(n) * Channels());
        done += n;
    }
    if (frames > 0) m_hadData.store(true, std::memory_order_release);
    // Set after the last samples are stored, so a reader that sees the end can see them too.
    if (end) m_ended.store(true, std::memory_order_release);
    return static_cast<int32_t>(Queued() / Channels() * BytesPerFrame());
}

void TPushChannel::WriteSamples(const float* samples, size_t count) {
    if (count > m_capacity) { // only the newest fit
        m_dropped.fetch_add(count - m_capacity, std::memory_order_relaxed);
        samples += count - m_capacity;
        count = m_capacity;
    }
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    // Room first: the reader's claim on what is overwritten fails, and it reads again.
    uint64_t read = m_read.load(std::memory_order_acquire);
    while (written + count - read > m_capacity) {
        // With capacity 8, written 10, read 4 and count 4, the read mark goes to 6 and 2 samples
        // are dropped. A failed exchange reloads read, and the loop ends if the reader has made
        // enough room meanwhile.
        const uint64_t to = written + count - m_capacity;
        if (m_read.compare_exchange_weak(read, to, std::memory_order_acq_rel)) {
            m_dropped.fetch_add(to - read, std::memory_order_relaxed);
            break;
        }
    }
    for (size_t i = 0; i < count; ++i) m_ring[(written + i) % m_capacity].store(samples[i], std::memory_order_relaxed);
    m_written.store(written + count, std::memory_order_release);
}

int32_t TPushChannel::GetAvailable(int32_t& bytes) {
    bytes = static_cast<int32_t>(Queued() / Channels() * BytesPerFrame());
    return 0;
}

int32_t TPushChannel::SetPosition(int64_t frame) {
    if (frame != 0) return ERROR_NOTAVAIL;
    std::lock_guard reading(m_readLock);
    // A racing put moves the read mark forward as well; whichever is later wins.
    uint64_t read = m_read.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t written = m_written.load(std::memory_order_acquire);
        if (read >= written || m_read.compare_exchange_weak(read, written, std::memory_order_acq_rel)) break;
    }
    SetPositionFrames(0);
    return 0;
}

uint32_t TPushChannel::IsActive() const {
    if (Queued() > 0) return ACTIVE_PLAYING;
    return m_ended.load(std::memory_order_acquire) ? ACTIVE_STOPPED : ACTIVE_STALLED;
}

int64_t TPushChannel::ReadFrames(float* out, int64_t frames) {
    for (;;) {
        uint64_t read = m_read.load(std::memory_order_acquire);
        const uint64_t written = m_written.load(std::memory_order_acquire);
        const size_t count = std::min<size_t>(static_cast<size_t>(frames) * Channels(), written - read);
        if (count == 0) {
            // The written mark is loaded again after the end flag: a last put may have landed
            // since the first load, and its samples must still be read.
            if (m_ended.load(std::memory_order_acquire) && m_written.load(std::memory_order_acquire) == read) return -1;
            // A stream that has had no data yet raises no stall, and m_stalled limits it to one
            // sync per gap.
            if (!m_stalled && m_hadData.load(std::memory_order_acquire)) {
                m_stalled = true;
                Syncs().Raise(SYNC_STALL, 0, 0, ReadTiming());
            }
            return 0;
        }
        for (size_t i = 0; i < count; ++i) out[i] = m_ring[(read + i) % m_capacity].load(std::memory_order_relaxed);
        if (!m_read.compare_exchange_strong(read, read + count, std::memory_order_acq_rel)) continue;
        if (m_stalled) {
            m_stalled = false;
            Syncs().Raise(SYNC_STALL, 1, 0, ReadTiming());
        }
        return static_cast<int64_t>(count / Channels());
    }
}

} // namespace kestrova::sound::internal
