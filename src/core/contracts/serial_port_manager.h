#pragma once
// ISerialPortManager and IComPort: one shared port object per serial port name. Every user of a
// port observes it to receive what comes in ("COMPORT_DATA": port name, text) and sends through it.

#include "core/contracts/strings.h"
#include "core/interface.h"
#include "core/observable.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IComPort : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{B5931A7C-4F77-483F-8E95-D1C77CD046A3}");
    // Parity by letter "E", "M", "N", "O", "S" (others leave it); stop bits 1, 1.5 or 2 (others
    // leave them). Takes effect at the next Open, or at once on an open port.
    virtual void SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) = 0;
    virtual void SetRxBuffer(int32_t iSize) = 0;
    virtual void SetTxBuffer(int32_t iSize) = 0;
    // Open and Close act on the shared port: a Close by one user closes it for all.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Any thread: queues the text; the GUI thread writes it to the line in call order.
    virtual void SendStr(const std::string& Tx) = 0;
    // n for "COMn", k+1 for "/dev/ttyS<k>", 0 for other devices.
    virtual int32_t GetPort() = 0;
    virtual void SetDTR(bool iValue) = 0;
};

class ISerialPortManager : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{42011D6F-542A-431D-85D8-F93FB7B83D4C}");
    // A copy of the names of the ports present on the machine.
    virtual TRef<IStrings> GetPortList() = 0;
    // The one port object of that name (names compare without regard to case); raises
    // "Invalid port: %s" for a name that is neither "COMn" nor a "/dev/" path. The manager owns
    // the object: it lives until the manager ends.
    virtual IComPort* GetPort(const std::string& iName) = 0;
};

} // namespace kestrova
