#pragma once
// TConfigDeviceNameStore: keeps the sound layer's device numbers in the "bass" settings, the key
// "Name" of [Device <n>] (outputs) or [Record Device <n>] (inputs), so a number stays with its
// device from one run of the program to the next, however the server lists the devices.

#include "core/contracts/configuration.h"
#include "sound/record.h"

#include <string>

namespace kestrova {

class TConfigDeviceNameStore final : public sound::IDeviceNameStore {
public:
    // iSectionPrefix: "Device " or "Record Device ".
    TConfigDeviceNameStore(TRef<IConfiguration> iConfig, std::string iSectionPrefix);

    std::map<uint32_t, std::string> Load() override;
    void Store(uint32_t iNumber, const std::string& iName) override;

private:
    TRef<IConfiguration> m_config;
    const std::string m_sectionPrefix;
};

} // namespace kestrova
