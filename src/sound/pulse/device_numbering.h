#pragma once
// Numbers the server's devices by name through a name store, so a number stays with its device
// across restarts: known names keep their numbers, new ones take the lowest free number from
// first on, in the order the server lists them, and a stored name that is absent keeps its
// number.

#include "sound/record.h"

#include <map>
#include <string>
#include <vector>

namespace kestrova::sound::pulse {

struct TNumberedDevice {
    std::string name;
    int index = -1; // into the listed names; -1: stored but absent now
};

std::map<uint32_t, TNumberedDevice> NumberDevices(IDeviceNameStore& store, const std::vector<std::string>& listed,
                                                  uint32_t first);

} // namespace kestrova::sound::pulse
