#pragma once
// The serial ports present on the machine: every /dev/ttyS<k> whose UART type is known, listed
// as "COM<k+1>", and the other serial devices that sysfs shows (ttyUSB, ttyACM, ttyAMA ...) as
// their "/dev/..." path. A device another program holds (the open fails with EACCES or EBUSY)
// still counts as present.

#include "core/serial/serial_line.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// The UART type of an open /dev/ttyS device (TIOCGSERIAL); 0 (unknown) when it has none.
int QueryUartType(int fd);

// Where the list comes from; tests point it at a fake tree.
struct TSerialSystem {
    std::string sysClassTty = "/sys/class/tty";
    std::string devRoot = "/dev";
    TDeviceOpener opener = OpenSerialDevice;
    std::function<int(int fd)> uartType = QueryUartType;
};

// "COMn" names first by number, then the other devices by name.
std::vector<std::string> ListSerialPorts(const TSerialSystem& iSystem);

} // namespace kestrova
