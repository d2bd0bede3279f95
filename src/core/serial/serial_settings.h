#pragma once
// The line settings of a serial port, as stored in the "serial" category (one section per
// port) and as applied to the device's termios.

#include "core/contracts/configuration.h"

#include <cstdint>
#include <string>

struct termios;

namespace kestrova {

struct TSerialSettings {
    int32_t baudRate = 9600;
    uint8_t byteSize = 8; // 7 or 8
    char parity = 'N';    // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space
    float stopBits = 1;   // 1, 1.5 or 2
    int32_t rxBuffer = 1024;
    int32_t txBuffer = 1024;
};

// "BaudRate", "ByteSize" (limited to 7-8), "Parity" (its first letter, case-sensitive; other
// letters give none), "StopBits" ("2", "1.5", else one), "RxBuffer", "TxBuffer".
TSerialSettings ReadSerialSettings(IConfiguration* iConfig, const std::string& iSection);

// Raw mode with these settings. termios has no one and a half stop bits at 7 or 8 data bits
// (UARTs give 1.5 only at 5 data bits), so 1.5 sets two, like 2. Raises EInOutError
// "Invalid baud rate: %d" for a rate termios does not know.
void ApplySerialSettings(const TSerialSettings& iSettings, termios& ioTermios);

} // namespace kestrova
