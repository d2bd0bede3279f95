#pragma once
// The process-wide settings of the sound layer (SetConfig and SetConfigPtr).

#include <cstdint>
#include <string>

namespace kestrova::sound::internal {

struct TNetSettings {
    uint32_t connectTimeout; // ms
    uint32_t readTimeout;    // ms, 0: none
    uint32_t buffer;         // ms
    uint32_t prebuffer;      // percent
    bool resolvePlaylists;
    std::string agent;
    std::string caFile;
};

// A consistent copy of the network settings for one open.
TNetSettings NetSettings();

} // namespace kestrova::sound::internal
