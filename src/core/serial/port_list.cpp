/*
 * Finds the serial ports by walking the tty class in sysfs and opening each candidate to see
 * whether it is there. Names that yield a port number are collected apart from the rest, so that
 * each group can be sorted in its own way before they are joined.
 */
#include "core/serial/port_list.h"

#include "core/serial/serial_port_name.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrova {

namespace fs = std::filesystem;

int QueryUartType(int fd) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return 0;
    return info.type;
}

namespace {

enum class TProbe { absent, present, presentInUse };

// Opens the device and answers whether it is there; for ttyS also whether its UART is known.
TProbe Probe(const TSerialSystem& system, const std::string& devicePath, bool needUart) {
    int fd = system.opener(devicePath);
    // errno is read straight after the failed open, before another call can change it. This path
    // has no descriptor to close.
    if (fd < 0) return errno == EACCES || errno == EBUSY ? TProbe::presentInUse : TProbe::absent;
    bool present = !needUart || system.uartType(fd) != 0;
    ::close(fd);
    return present ? TProbe::present : TProbe::absent;
}

} // namespace

std::vector<std::string> ListSerialPorts(const TSerialSystem& iSystem) {
    std::vector<std::pair<int32_t, std::string>> numbered;
    std::vector<std::string> others;
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields no entries instead of an
    // exception, and the list is empty.
    for (const auto& entry : fs::directory_iterator(iSystem.sysClassTty, error)) {
        std::string name = entry.path().filename().string();
        if (!fs::exists(entry.path() / "device", error)) continue; // virtual terminals, ptys
        std::string devicePath = iSystem.devRoot + "/" + name;
        // The probe uses devRoot, but the listed name always starts with "/dev/", so numbering
        // also works on a fake tree.
        std::string listedName = "/dev/" + name;
        int32_t number = SerialPortNumber(listedName);
        if (number > 0) {
            if (Probe(iSystem, devicePath, true) != TProbe::absent)
                numbered.emplace_back(number, "COM" + std::to_string(number));
        } else if (Probe(iSystem, devicePath, false) != TProbe::absent) {
            others.push_back(listedName);
        }
    }
    // Pairs compare by number first, so COM2 comes before COM10, which sorting by text would
    // reverse.
    std::sort(numbered.begin(), numbered.end());
    std::sort(others.begin(), others.end());
    std::vector<std::string> ports;
    for (auto& [number, name] : numbered) ports.push_back(std::move(name));
    ports.insert(ports.end(), others.begin(), others.end());
    return ports;
}

} // namespace kestrova
