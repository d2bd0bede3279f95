/*
 * Implements the shared lock with counters guarded by a short-held mutex, and one condition
 * variable on which readers and writers wait. Readers wait for m_writeDepth to reach 0, writers
 * also for m_readers.
 */
#include "core/mutex.h"

#include "core/realtime_mark.h"

namespace kestrova {

void TRWMutex::BeginRead() {
    CheckNotRealTime("TRWMutex");
    std::unique_lock guard(m_lock);
    // A writer may read what it writes.
    if (m_writeDepth > 0 && m_writer == std::this_thread::get_id()) {
        ++m_writeDepth;
        return;
    }
    // A waiting writer does not hold back new readers, so a thread may nest its reads.
    ++m_waiting;
    m_changed.wait(guard, [this] { return m_writeDepth == 0; });
    --m_waiting;
    ++m_readers;
}

void TRWMutex::EndRead() {
    std::unique_lock guard(m_lock);
    if (m_writeDepth > 0 && m_writer == std::this_thread::get_id()) {
        --m_writeDepth;
        return;
    }
    if (--m_readers == 0) m_changed.notify_all();
}

bool TRWMutex::BeginWrite() {
    CheckNotRealTime("TRWMutex");
    std::unique_lock guard(m_lock);
    if (m_writeDepth > 0 && m_writer == std::this_thread::get_id()) {
        ++m_writeDepth;
        return true;
    }
    // Detects writers that got in between: called at serial 5, a grant that makes it 6 answers
    // true, while 7 means another writer came first.
    uint64_t serialAtCall = m_writeSerial;
    ++m_waiting;
    m_changed.wait(guard, [this] { return m_writeDepth == 0 && m_readers == 0; });
    --m_waiting;
    m_writer = std::this_thread::get_id();
    m_writeDepth = 1;
    ++m_writeSerial;
    return m_writeSerial == serialAtCall + 1;
}

void TRWMutex::EndWrite() {
    std::unique_lock guard(m_lock);
    if (--m_writeDepth == 0) {
        m_writer = std::thread::id();
        m_changed.notify_all();
    }
}

int TRWMutex::Waiting() const {
    std::lock_guard guard(m_lock);
    return m_waiting;
}

TRef<IMutex> NewMutex() { return TRef<IMutex>(new TMutex()); }

} // namespace kestrova
