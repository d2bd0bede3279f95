#pragma once
// TBassRecordSharedStream: a record device offered as a shared stream, so that a live input is
// played by sources the same way as a network stream. It holds the device recording and one
// client stream of it for as long as it lives.

#include "audio/bass_shared_stream.h"
#include "audio/record_device_locker.h"

namespace kestrova {

class TBassRecordSharedStream : public TUpdateObject, public virtual IBassSharedStream {
    KESTROVA_CLASS(TBassRecordSharedStream)
public:
    // Acquires iDevice and makes its client stream with iExtraFlags (iDevice must support
    // IBassRecordDevice).
    TBassRecordSharedStream(const TInstanceRef& iInstance, uint32_t iExtraFlags, const TRef<IRecordDevice>& iDevice);

    // The one client stream, whatever the flags: they were fixed at construction.
    uint32_t GetClientStream(uint32_t iExtraFlags) override;
    // The client stream lives as long as this object.
    void FreeClientStream(uint32_t iHandle) override {}
    bool HasDynamicTitle() override { return false; }
    std::string GetDynamicTitle() override { return {}; }

private:
    TRef<IBassRecordDeviceLocker> m_locker;
};

} // namespace kestrova
