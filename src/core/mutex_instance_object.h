#pragma once
// Instance objects with a lock: TBaseMutexInstanceObject holds one (possibly shared with an
// owner), TMutexInstanceObject creates its own.

#include "core/instance_object.h"
#include "core/mutex.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrova {

class TBaseMutexInstanceObject : public TInstanceObject {
    KESTROVA_CLASS(TBaseMutexInstanceObject)
public:
    explicit TBaseMutexInstanceObject(const TInstanceRef& iInstance) : TInstanceObject(iInstance) {}

    IMutex* Mutex() const { return m_mutex.load(std::memory_order_acquire); }
    // Take the current lock, also when it was replaced while this thread waited for the old one.
    // Each returns the lock taken; release exactly that one.
    IMutex* LockWrite() const;
    IMutex* LockRead() const;

    // Replaces the lock while holding the write side of the current one. Locks that were
    // replaced stay alive with the object, since another thread may still wait on one.
    void ReplaceMutex(const TRef<IMutex>& iValue);

protected:
    void InitMutex(const TRef<IMutex>& iValue);

private:
    std::atomic<IMutex*> m_mutex{nullptr};
    std::mutex m_holderLock;
    std::vector<TRef<IMutex>> m_mutexes; // the current lock last
};

class TMutexInstanceObject : public TBaseMutexInstanceObject {
    KESTROVA_CLASS(TMutexInstanceObject)
public:
    explicit TMutexInstanceObject(const TInstanceRef& iInstance);

    // While one lives, the next TMutexInstanceObject this thread constructs takes iLock instead
    // of making a lock of its own (NewWithSharedLock: no lock is made only to be replaced).
    class TTakeLockScope {
    public:
        explicit TTakeLockScope(IMutex* iLock);
        ~TTakeLockScope();
        TTakeLockScope(const TTakeLockScope&) = delete;
        TTakeLockScope& operator=(const TTakeLockScope&) = delete;

    private:
        IMutex* m_outer;
    };
};

// Creates T locking together with an owner: sub-objects such as an item's envelope and cue
// data share their owner's lock. An empty lock gives the object a lock of its own.
template <class T, class... Args>
TRef<T> NewWithSharedLock(const TRef<IMutex>& sharedLock, Args&&... args) {
    if (!sharedLock) {
        TRef<T> object = New<T>(std::forward<Args>(args)...);
        object->ReplaceMutex(NewMutex());
        return object;
    }
    TRef<T> object;
    {
        TMutexInstanceObject::TTakeLockScope scope(sharedLock.get());
        object = New<T>(std::forward<Args>(args)...);
    }
    object->ReplaceMutex(sharedLock); // nothing to do when the object took it
    return object;
}

} // namespace kestrova
