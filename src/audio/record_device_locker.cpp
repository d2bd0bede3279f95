/*
 * Ties the acquire and release of a record device, and in the derived form a client stream too, to
 * the lifetime of an object.
 */
#include "audio/record_device_locker.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TRecordDeviceLocker)
KESTROVA_CLASS_IMPL(TBassRecordDeviceLocker)

TRecordDeviceLocker::TRecordDeviceLocker(const TInstanceRef& iInstance,
                                         const TRef<IRecordDevice>& iDevice)
    : TUpdateObject(iInstance), m_device(iDevice) {
    if (m_device) m_device->AcquireDevice();
    m_acquired = true;
}

TRecordDeviceLocker::~TRecordDeviceLocker() {
    if (m_device && m_acquired) m_device->ReleaseDevice();
}

TBassRecordDeviceLocker::TBassRecordDeviceLocker(const TInstanceRef& iInstance,
                                                 uint32_t iExtraFlags,
                                                 const TRef<IRecordDevice>& iDevice)
    : TRecordDeviceLocker(iInstance, iDevice), m_bassDevice(Supports<IBassRecordDevice>(iDevice)) {
    // If this throws, the finished base part is still destroyed and releases the device.
    if (m_bassDevice) m_clientStream = m_bassDevice->CreateClientStream(iExtraFlags);
}

TBassRecordDeviceLocker::~TBassRecordDeviceLocker() {
    // Runs before the base destructor, so the stream is freed while the device is still held.
    if (m_bassDevice) m_bassDevice->FreeClientStream(m_clientStream);
}

} // namespace kestrova
