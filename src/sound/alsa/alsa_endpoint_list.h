#pragma once
// The endpoint list of the ALSA calls: the PCMs the configuration hints at, probed once per
// direction. alsa-lib's own messages go to the debug trace from the first call on.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::sound::alsa {

struct TAlsaEndpointEntry {
    std::string id;   // the ALSA name
    std::string name; // the description, lines joined with ", "
    bool input = false;
    bool enabled = false;
    bool loopback = false;
    uint32_t mixfreq = 0;
    uint32_t mixchans = 0;
};

// Probes every hinted PCM (nothing cached); PCMs of type null are left out.
std::vector<TAlsaEndpointEntry> ListAlsaEndpoints();
// Throws the global configuration away, so the next open or listing reads the files again.
void ReloadAlsaConfiguration();
// Routes alsa-lib's error messages to the debug trace (once per process).
void InstallAlsaMessageHandler();

} // namespace kestrova::sound::alsa
