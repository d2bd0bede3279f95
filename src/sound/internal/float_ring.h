#pragma once
// TSampleRing: a single-producer, single-consumer ring of samples (TFloatRing: of floats; the
// record streams keep bytes in one). The producer (a decoder
// under its decode lock) and the consumer (the reader under its read lock, or the audio thread)
// never wait for each other; Clear needs both sides held off by the caller. It may keep the last
// history samples read, so that the consumer can step back over them (Rewind).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova::sound::internal {

template <class T> class TSampleRing {
public:
    explicit TSampleRing(size_t capacity, size_t history = 0)
        : m_data(std::max<size_t>(capacity, 1) + history), m_capacity(std::max<size_t>(capacity, 1)) {}

    // What may be ahead of the consumer.
    size_t Capacity() const { return m_capacity; }
    size_t Available() const {
        return static_cast<size_t>(m_written.load(std::memory_order_acquire) -
                                   m_read.load(std::memory_order_acquire));
    }
    size_t Space() const { return Capacity() - std::min(Capacity(), Available()); }

    // Producer: copies up to count samples in; returns how many fitted.
    size_t Write(const T* samples, size_t count) {
        const uint64_t w = m_written.load(std::memory_order_relaxed);
        const uint64_t r = m_read.load(std::memory_order_acquire);
        // After a rewind more than the capacity may be ahead of the consumer for a while.
        count = std::min(count, Capacity() - std::min(Capacity(), static_cast<size_t>(w - r)));
        CopyIn(samples, count, w);
        m_written.store(w + count, std::memory_order_release);
        return count;
    }

    // Consumer: copies up to count samples out; returns how many there were.
    size_t Read(T* samples, size_t count) {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        const uint64_t w = m_written.load(std::memory_order_acquire);
        count = std::min(count, static_cast<size_t>(w - r));
        CopyOut(samples, count, r);
        m_read.store(r + count, std::memory_order_release);
        return count;
    }

    void Clear() {
        m_read.store(m_written.load(std::memory_order_acquire), std::memory_order_release);
        m_since = m_read.load(std::memory_order_relaxed);
    }

    // Consumer: steps back over the last count samples read, if they are still kept and were read
    // since the last Clear. The producer never overwrites the history it keeps.
    bool Rewind(size_t count) {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        if (count > m_data.size() - m_capacity || count > r - m_since) return false;
        m_read.store(r - count, std::memory_order_release);
        return true;
    }

private:
    void CopyIn(const T* in, size_t count, uint64_t at) {
        const size_t start = static_cast<size_t>(at % m_data.size());
        const size_t first = std::min(count, m_data.size() - start);
        std::copy_n(in, first, m_data.data() + start);
        std::copy_n(in + first, count - first, m_data.data());
    }
    void CopyOut(T* out, size_t count, uint64_t at) const {
        const size_t start = static_cast<size_t>(at % m_data.size());
        const size_t first = std::min(count, m_data.size() - start);
        std::copy_n(m_data.data() + start, first, out);
        std::copy_n(m_data.data(), count - first, out + first);
    }

    std::vector<T> m_data; // capacity + history
    const size_t m_capacity;
    uint64_t m_since = 0; // consumer side: where the last Clear left the reader
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_read{0};
};

using TFloatRing = TSampleRing<float>;

} // namespace kestrova::sound::internal
