#pragma once
// Serial port names: "COMn" stands for /dev/ttyS<n-1>; a name beginning with "/dev/" is the
// device itself.

#include <cstdint>
#include <string>

namespace kestrova {

// The device path of a port name; raises Exception "Invalid port: %s" for any other name.
std::string SerialDevicePath(const std::string& iName);
// n for "COMn", k+1 for "/dev/ttyS<k>", 0 for other names.
int32_t SerialPortNumber(const std::string& iName);

} // namespace kestrova
