/*
 * Gives each caller the same handle, the one returned by a record device locker that the
 * constructor creates for the device and flags, so sources share it.
 */
#include "audio/bass_record_shared_stream.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassRecordSharedStream)

TBassRecordSharedStream::TBassRecordSharedStream(const TInstanceRef& iInstance, uint32_t iExtraFlags,
                                                 const TRef<IRecordDevice>& iDevice)
    : TUpdateObject(iInstance),
      m_locker(TRef<IBassRecordDeviceLocker>(New<TBassRecordDeviceLocker>(iInstance, iExtraFlags, iDevice).get())) {}

uint32_t TBassRecordSharedStream::GetClientStream(uint32_t) {
    return m_locker->GetClientStream();
}

} // namespace kestrova
