/*
 * Connects one serial line to the message system. Received bytes come from the line's reader
 * thread and go to the observers as "COMPORT_DATA"; text to send takes the opposite way, through
 * the adapter's own queue to HandleMessage, which writes it. Errors of reading, writing and DTR
 * end in the system log, while a failing Open raises.
 */
#include "core/serial/com_port_adapter.h"

#include "core/format.h"
#include "core/serial/serial_port_name.h"
#include "core/vcl_message_queue.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TComPortAdapter)

TComPortAdapter::TComPortAdapter(const TInstanceRef& iInstance, const std::string& iName, TDeviceOpener iOpener)
    : TUpdateObject(iInstance), m_name(iName) {
    std::string devicePath = SerialDevicePath(iName);
    // The callbacks capture this, so they must be detached before the adapter goes away;
    // BeforeDestruction does that.
    m_line = std::make_unique<TSerialLine>(
        devicePath, std::move(iOpener),
        TSerialLine::TEvents{.onData = [this](const std::string& data) { DataAvailable(data); },
                             .onError = [this](int code) { LogError(code); }});
    TRef<IConfiguration> config = iInstance->GetConfig();
    // The port is still closed here, so the settings are only stored; Open applies them to the
    // device.
    m_line->SetSettings(ReadSerialSettings(config.get(), iName));
}

std::unique_ptr<TMessageQueue> TComPortAdapter::CreateMessageQueue() {
    return std::make_unique<TVCLMessageQueue>(Instance(), this);
}

void TComPortAdapter::BeforeDestruction() {
    // The reader posts under the adapter's lock: stop it before anything else, without the lock.
    m_line->DetachEvents();
    // Close waits for the reader thread to end. Holding the adapter's lock here could deadlock
    // with a reader that waits for it in DataAvailable.
    m_line->Close();
    TUpdateObject::BeforeDestruction();
}

void TComPortAdapter::DataAvailable(const std::string& iData) {
    TUpdateBracket bracket(this);
    NotifyEx("COMPORT_DATA", {TVariant(m_name), TVariant(iData)});
}

void TComPortAdapter::LogError(int iErrorCode) {
    // The code is an errno value in hexadecimal: EIO, which is 5 on Linux, appears as 00000005.
    if (auto logger = Instance()->GetLogger())
        logger->SystemLog(lcError, Format("COM Error %s: %08X", m_name, static_cast<uint32_t>(iErrorCode)));
}

void TComPortAdapter::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != "COMPORT_SENDDATA") return;
    // Write returns 0 on success. A closed port gives EBADF, so text sent then is logged as an
    // error and dropped.
    if (int error = m_line->Write(iMessage->GetData(0).AsString())) LogError(error);
}

void TComPortAdapter::SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) {
    TSerialSettings settings = m_line->Settings();
    settings.baudRate = iBaudRate;
    settings.byteSize = iByteSize;
    // An unknown parity letter, lower case included, keeps the current parity; the stop bits below
    // work the same way.
    if (iParity == 'E' || iParity == 'M' || iParity == 'N' || iParity == 'O' || iParity == 'S')
        settings.parity = iParity;
    if (iStopBits == 1.0f || iStopBits == 1.5f || iStopBits == 2.0f) settings.stopBits = iStopBits;
    m_line->SetSettings(settings);
}

// The receive buffer is allocated in Open, so a new size on an open port takes effect only after
// Close and Open.
void TComPortAdapter::SetRxBuffer(int32_t iSize) {
    TSerialSettings settings = m_line->Settings();
    settings.rxBuffer = iSize;
    m_line->SetSettings(settings);
}

// Each write reads this size as its chunk length, so a change counts from the next write on.
void TComPortAdapter::SetTxBuffer(int32_t iSize) {
    TSerialSettings settings = m_line->Settings();
    settings.txBuffer = iSize;
    m_line->SetSettings(settings);
}

void TComPortAdapter::Open() { m_line->Open(); }

void TComPortAdapter::Close() { m_line->Close(); }

// Returns before anything is written; a failure shows up only in the log, not at the caller.
void TComPortAdapter::SendStr(const std::string& Tx) {
    Instance()->GetMessageDispatcher()->PostMessage(GetMessageHandle(),
                                                    NewMessage("COMPORT_SENDDATA", GetObjectID(), {TVariant(Tx)}));
}

int32_t TComPortAdapter::GetPort() { return SerialPortNumber(m_name); }

// Acts at once in the calling thread, so it can overtake text that SendStr has queued but not yet
// written.
void TComPortAdapter::SetDTR(bool iValue) {
    if (int error = m_line->SetDTR(iValue)) LogError(error);
}

} // namespace kestrova
