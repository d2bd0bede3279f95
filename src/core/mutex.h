#pragma once
// The lock of every shared object. TMutex is re-entrant and exclusive (read = write);
// TRWMutex lets readers share and a writer exclude, re-entrant for the writer.

#include "core/interface.h"
#include "core/realtime_mark.h"
#include "core/ref_counted.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kestrova {

class IMutex : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{45938332-1313-4397-BFA0-64893252D286}");
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    // True when no other writer held the lock between the call and the grant.
    virtual bool BeginWrite() = 0;
    virtual void EndWrite() = 0;
};

class TMutex final : public TRefCounted, public IMutex {
public:
    void BeginRead() override {
        CheckNotRealTime("TMutex");
        m_lock.lock();
    }
    void EndRead() override { m_lock.unlock(); }
    bool BeginWrite() override {
        CheckNotRealTime("TMutex");
        m_lock.lock();
        return true;
    }
    void EndWrite() override { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};

class TRWMutex final : public TRefCounted, public IMutex {
public:
    void BeginRead() override;
    void EndRead() override;
    bool BeginWrite() override;
    void EndWrite() override;
    // Threads waiting in BeginRead or BeginWrite right now.
    int Waiting() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_readers = 0;
    int m_writeDepth = 0;
    std::thread::id m_writer;
    uint64_t m_writeSerial = 0; // counts granted outermost write locks
};

TRef<IMutex> NewMutex();

// Scoped read and write locks over an IMutex.
class TReadLock {
public:
    explicit TReadLock(IMutex* m) : m_mutex(m) { m_mutex->BeginRead(); }
    explicit TReadLock(const TRef<IMutex>& m) : TReadLock(m.get()) {}
    ~TReadLock() { m_mutex->EndRead(); }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    IMutex* m_mutex;
};

class TWriteLock {
public:
    explicit TWriteLock(IMutex* m) : m_mutex(m) { m_mutex->BeginWrite(); }
    explicit TWriteLock(const TRef<IMutex>& m) : TWriteLock(m.get()) {}
    ~TWriteLock() { m_mutex->EndWrite(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    IMutex* m_mutex;
};

} // namespace kestrova
