#pragma once
// TTripleBuffer: hands values from one writer to one reader without either waiting. The writer
// fills the back copy and publishes it; the reader takes the newest published copy at the start
// of a block and keeps it as its own until the next take. Copies (and what they own) are made
// and freed on the writer's side only.

#include <atomic>
#include <cstdint>

namespace kestrova::sound::internal {

template <class T> class TTripleBuffer {
public:
    // Writer.
    T& Back() { return m_copies[m_back]; }
    void Publish() { m_back = m_middle.exchange(static_cast<uint8_t>(m_back | kFresh), std::memory_order_acq_rel) & kIndex; }

    // Reader: true when a newer copy was taken.
    bool Take() {
        if (!(m_middle.load(std::memory_order_relaxed) & kFresh)) return false;
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    T& Front() { return m_copies[m_front]; }

private:
    static constexpr uint8_t kIndex = 3;
    static constexpr uint8_t kFresh = 4;
    T m_copies[3]{};
    uint8_t m_back = 0;
    uint8_t m_front = 1;
    std::atomic<uint8_t> m_middle{2};
};

} // namespace kestrova::sound::internal
