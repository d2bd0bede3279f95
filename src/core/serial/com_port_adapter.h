#pragma once
// TComPortAdapter: the one shared object of a serial port. Users observe it for "COMPORT_DATA"
// (port name, received text); SendStr queues "COMPORT_SENDDATA" to the adapter's own GUI-thread
// queue, so the line is written only in the GUI thread and writers on several threads never
// interleave. Not reference counted: the serial port manager owns and frees it.

#include "core/contracts/serial_port_manager.h"
#include "core/serial/serial_line.h"
#include "core/update_object.h"

#include <memory>
#include <string>

namespace kestrova {

class TComPortAdapter final : public TUpdateObject, public IComPort {
    KESTROVA_CLASS(TComPortAdapter)
public:
    static bool IsRefCounted() { return false; }

    // Raises "Invalid port: %s" for a name that is neither "COMn" nor a "/dev/" path. The
    // settings come from the "serial" section named iName.
    TComPortAdapter(const TInstanceRef& iInstance, const std::string& iName, TDeviceOpener iOpener = {});

    // IObservable, through the update object.
    void AddObserver(TMessageHandle iHandle) override { TUpdateObject::AddObserver(iHandle); }
    void RemoveObserver(TMessageHandle iHandle) override { TUpdateObject::RemoveObserver(iHandle); }
    TObjectID GetObjectID() override { return TUpdateObject::GetObjectID(); }

    void SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) override;
    void SetRxBuffer(int32_t iSize) override;
    void SetTxBuffer(int32_t iSize) override;
    void Open() override;
    void Close() override;
    void SendStr(const std::string& Tx) override;
    int32_t GetPort() override;
    void SetDTR(bool iValue) override;

    const std::string& Name() const { return m_name; }
    // Stops the data and error events (the manager, before it frees the adapter).
    void DetachEvents() { m_line->DetachEvents(); }

    void BeforeDestruction() override;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    // Reader thread.
    void DataAvailable(const std::string& iData);
    void LogError(int iErrorCode);

    const std::string m_name;
    std::unique_ptr<TSerialLine> m_line;
};

} // namespace kestrova
