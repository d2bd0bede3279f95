/*
 * Turns stored configuration values into a settings record, and such a record into termios flags.
 * Reading replaces unusable byte sizes, parity letters and stop bits by legal ones, but passes the
 * baud rate on unchecked; it is tested when the settings are applied. Applying only fills the
 * structure handed in, so the caller must still set it on the device.
 */
#include "core/serial/serial_settings.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <termios.h>
#include <utility>

namespace kestrova {

namespace {

// The lookup needs an exact match: 9600 is found, 9601 is not.
constexpr std::pair<int32_t, speed_t> kBaudRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

} // namespace

TSerialSettings ReadSerialSettings(IConfiguration* iConfig, const std::string& iSection) {
    TSerialSettings settings;
    if (!iConfig) return settings;
    settings.baudRate = iConfig->ReadInteger(ccSerial, iSection, "BaudRate", 9600);
    int32_t byteSize = iConfig->ReadInteger(ccSerial, iSection, "ByteSize", 8);
    // Clamped before the narrowing cast, so 263 gives 8; the cast alone would wrap it to 7.
    settings.byteSize = static_cast<uint8_t>(std::clamp(byteSize, 7, 8));
    std::string parity = iConfig->ReadString(ccSerial, iSection, "Parity", "N");
    char letter = parity.empty() ? 'N' : parity[0];
    settings.parity = (letter == 'E' || letter == 'O' || letter == 'M' || letter == 'S') ? letter : 'N';
    std::string stopBits = iConfig->ReadString(ccSerial, iSection, "StopBits", "1");
    settings.stopBits = stopBits == "2" ? 2.0f : stopBits == "1.5" ? 1.5f : 1.0f;
    settings.rxBuffer = iConfig->ReadInteger(ccSerial, iSection, "RxBuffer", 1024);
    settings.txBuffer = iConfig->ReadInteger(ccSerial, iSection, "TxBuffer", 1024);
    return settings;
}

void ApplySerialSettings(const TSerialSettings& iSettings, termios& ioTermios) {
    const auto* rate = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                    [&](const auto& entry) { return entry.first == iSettings.baudRate; });
    // Thrown before ioTermios is touched, so a bad rate leaves it as it was.
    if (rate == std::end(kBaudRates)) throw EInOutError(Format(_("Invalid baud rate: %d"), iSettings.baudRate));
    // Must come before the flags below: cfmakeraw itself selects 8 data bits and no parity and
    // would undo them.
    cfmakeraw(&ioTermios);
    cfsetispeed(&ioTermios, rate->second);
    cfsetospeed(&ioTermios, rate->second);
    // The lines below only set bits, so the old ones must go first; otherwise a change from odd to
    // even would leave PARODD set and stay odd.
    ioTermios.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    ioTermios.c_cflag |= CREAD | CLOCAL | (iSettings.byteSize <= 7 ? CS7 : CS8);
    switch (iSettings.parity) {
    case 'E': ioTermios.c_cflag |= PARENB; break;
    case 'O': ioTermios.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is constant: PARODD makes it mark, its absence space.
    case 'M': ioTermios.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': ioTermios.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (iSettings.stopBits > 1.0f) ioTermios.c_cflag |= CSTOPB;
    // With these two values a blocking read waits without a timeout for the first byte.
    ioTermios.c_cc[VMIN] = 1;
    ioTermios.c_cc[VTIME] = 0;
}

} // namespace kestrova
