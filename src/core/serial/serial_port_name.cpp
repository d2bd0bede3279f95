/*
 * Translates port names into device paths and into port numbers. Both directions check for a
 * leading "/dev/" first and otherwise expect digits after "COM". The two numberings are one apart:
 * COM3 is /dev/ttyS2, and /dev/ttyS2 has number 3. A name that fits neither form raises for the
 * path but gives 0 for the number.
 */
#include "core/serial/serial_port_name.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <cctype>
#include <algorithm>
#include <charconv>

namespace kestrova {

namespace {

// The number after prefix at the start of name (prefix compared without regard to case), or -1.
int32_t NumberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size()) return -1;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return -1;
    int32_t number = -1;
    const char* first = name.data() + prefix.size();
    auto [end, error] = std::from_chars(first, name.data() + name.size(), number);
    // Fails when no number follows the prefix or when it does not fit an int32_t.
    if (error != std::errc() || end == first) return -1;
    return number;
}

} // namespace

std::string SerialDevicePath(const std::string& iName) {
    if (iName.rfind("/dev/", 0) == 0) return iName;
    int32_t number = NumberAfter(iName, "COM");
    if (number < 1) throw Exception(Format(_("Invalid port: %s"), iName));
    return "/dev/ttyS" + std::to_string(number - 1);
}

int32_t SerialPortNumber(const std::string& iName) {
    if (iName.rfind("/dev/", 0) == 0) {
        int32_t k = iName.rfind("/dev/ttyS", 0) == 0 ? NumberAfter(iName, "/dev/ttyS") : -1;
        // "/dev/ttyUSB0" leaves k at -1 and so gives 0.
        return k >= 0 ? k + 1 : 0;
    }
    return std::max(NumberAfter(iName, "COM"), 0);
}

} // namespace kestrova
