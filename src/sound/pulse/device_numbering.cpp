/*
 * Merges the stored names with the listed ones into one map by number. Stored names are first
 * entered as absent, then each listed name overwrites its entry with its position in the list.
 */
#include "sound/pulse/device_numbering.h"

#include <algorithm>

namespace kestrova::sound::pulse {

std::map<uint32_t, TNumberedDevice> NumberDevices(IDeviceNameStore& store, const std::vector<std::string>& listed,
                                                  uint32_t first) {
    std::map<uint32_t, std::string> names = store.Load();
    std::map<uint32_t, TNumberedDevice> devices;
    for (const auto& [number, name] : names) devices[number] = TNumberedDevice{name, -1};
    for (size_t i = 0; i < listed.size(); ++i) {
        auto known = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.second == listed[i]; });
        uint32_t number = first;
        if (known != names.end()) {
            number = known->first;
        } else {
            while (names.count(number)) ++number;
            // Added to the local copy as well, so the next new name passes over it: with 1 and 3
            // taken and first 1, two new names get 2 and 4.
            names[number] = listed[i];
            store.Store(number, listed[i]);
        }
        devices[number] = TNumberedDevice{listed[i], static_cast<int>(i)};
    }
    return devices;
}

} // namespace kestrova::sound::pulse
