/*
 * Lets an object's lock be exchanged while other threads use it. An atomic pointer names the
 * current lock, and a list keeps the references. LockWrite and LockRead take the lock and then
 * check that it is still the current one. A thread-local slot hands a ready lock to an object
 * under construction.
 */
#include "core/mutex_instance_object.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseMutexInstanceObject)
KESTROVA_CLASS_IMPL(TMutexInstanceObject)

void TBaseMutexInstanceObject::InitMutex(const TRef<IMutex>& iValue) {
    std::lock_guard guard(m_holderLock);
    // The reference is stored before the pointer is published, so a thread that reads the pointer
    // finds a lock the object already keeps alive.
    m_mutexes.push_back(iValue);
    m_mutex.store(iValue.get(), std::memory_order_release);
}

void TBaseMutexInstanceObject::ReplaceMutex(const TRef<IMutex>& iValue) {
    IMutex* old = Mutex();
    if (!old) {
        InitMutex(iValue);
        return;
    }
    if (old == iValue.get()) return;
    old->BeginWrite();
    InitMutex(iValue);
    // Released through the saved pointer, because Mutex() now answers the new lock.
    old->EndWrite();
}

IMutex* TBaseMutexInstanceObject::LockWrite() const {
    for (;;) {
        IMutex* m = Mutex();
        m->BeginWrite();
        // A thread that waited on lock A while it was replaced by B gets A, sees B here, releases
        // A and tries again with B.
        if (m == Mutex()) return m;
        m->EndWrite();
    }
}

IMutex* TBaseMutexInstanceObject::LockRead() const {
    for (;;) {
        IMutex* m = Mutex();
        m->BeginRead();
        if (m == Mutex()) return m;
        m->EndRead();
    }
}

namespace {
// The lock the next TMutexInstanceObject constructed in this thread takes, if any.
thread_local IMutex* tMutexObjectLockToTake = nullptr;
} // namespace

TMutexInstanceObject::TMutexInstanceObject(const TInstanceRef& iInstance)
    : TBaseMutexInstanceObject(iInstance) {
    // Taken once: objects the new one makes while it is constructed get locks of their own.
    if (IMutex* lock = std::exchange(tMutexObjectLockToTake, nullptr))
        InitMutex(TRef<IMutex>(lock));
    else
        InitMutex(NewMutex());
}

TMutexInstanceObject::TTakeLockScope::TTakeLockScope(IMutex* iLock)
    : m_outer(std::exchange(tMutexObjectLockToTake, iLock)) {}

// Restoring the outer value lets scopes nest, and withdraws a lock that no object took.
TMutexInstanceObject::TTakeLockScope::~TTakeLockScope() {
    tMutexObjectLockToTake = m_outer;
}

} // namespace kestrova
