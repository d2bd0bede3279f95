#pragma once
// Record device lockers: a source holding one keeps its record device recording, and the
// sound-layer form also holds a client stream of the device for as long as the source lives.

#include "audio/device_locker.h"
#include "audio/bass_record_device.h"
#include "core/update_object.h"

namespace kestrova {

class IBassRecordDeviceLocker : public virtual IDeviceLocker {
public:
    KESTROVA_INTERFACE("{1E72A089-7E49-4395-921A-D0DC0CD1C732}");
    virtual uint32_t GetClientStream() = 0;
};

class TRecordDeviceLocker : public TUpdateObject, public virtual IDeviceLocker {
    KESTROVA_CLASS(TRecordDeviceLocker)
public:
    // A nil device is allowed: the locker then holds nothing.
    TRecordDeviceLocker(const TInstanceRef& iInstance, const TRef<IRecordDevice>& iDevice);
    ~TRecordDeviceLocker() override;

protected:
    const TRef<IRecordDevice>& Device() const { return m_device; }

private:
    bool m_acquired = false;
    TRef<IRecordDevice> m_device;
};

class TBassRecordDeviceLocker : public TRecordDeviceLocker, public virtual IBassRecordDeviceLocker {
    KESTROVA_CLASS(TBassRecordDeviceLocker)
public:
    // iDevice must support IBassRecordDevice when it is not nil.
    TBassRecordDeviceLocker(const TInstanceRef& iInstance, uint32_t iExtraFlags,
                            const TRef<IRecordDevice>& iDevice);
    ~TBassRecordDeviceLocker() override;

    uint32_t GetClientStream() override { return m_clientStream; }

private:
    TRef<IBassRecordDevice> m_bassDevice;
    uint32_t m_clientStream = 0;
};

} // namespace kestrova
