#pragma once
// Scalar types shared by every subsystem.

#include "core/instance_enums.h" // TLogCategory

#include <cstdint>

namespace kestrova {

using TObjectID = int64_t;        // identity of an observable object; sender of every message
using TMessageHandle = uint32_t;  // handle of a message queue at the dispatcher, never 0
using TChangeFlags = uint32_t;    // what changed since the last notification

// Common to every class family; the families define their own bits below bit 27.
inline constexpr TChangeFlags cdForceUpdate = 0x08000000u;

using TRegion = uint8_t; // 0: the common programme, 1..255: regional variants
inline constexpr int kLastRegion = 255;

} // namespace kestrova
