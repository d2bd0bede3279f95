/*
 * Serves GetLocker as a fixed frame around the overridable DoGetLocker: subclasses supply the
 * object, while the base takes and releases the write lock.
 */
#include "audio/base_audio_device.h"

#include "core/ref_counted.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseAudioDevice)

TRef<IInterface> TBaseAudioDevice::GetLocker() {
    IMutex* mutex = LockWrite();
    struct TUnlock {
        IMutex* Mutex;
        ~TUnlock() { Mutex->EndWrite(); }
    } unlock{mutex};
    return DoGetLocker();
}

TRef<IInterface> TBaseAudioDevice::DoGetLocker() {
    return TRef<IInterface>(MakeRef<TRefCounted>().get());
}

} // namespace kestrova
