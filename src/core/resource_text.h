#pragma once
// Files compiled into the program as byte arrays (kestrova_add_resources in CMake). Each
// target's generated Register...Resources() function hands its table over at start-up.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

struct TResourceEntry {
    const char* Name;
    const char* Type;
    const unsigned char* Data;
    size_t Size;
};

void RegisterResources(const TResourceEntry* entries, size_t count);

// The bytes of the named resource as text; raises EResNotFound when there is none.
std::string ReadResourceText(std::string_view name, std::string_view type);

} // namespace kestrova
