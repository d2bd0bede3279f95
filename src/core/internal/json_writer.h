#pragma once
// The value tree's JSON writer (RFC 8259). Parsing is left to nlohmann-json where needed.

#include "core/contracts/persistent_storage.h"

#include <string>

namespace kestrova {

std::string WriteJson(IPersistentStorage* node, bool indent, bool escape);

} // namespace kestrova
