#pragma once
// The process's pseudo-random source, seeded once from the clock; safe from any thread.

#include <cstdint>

namespace kestrova {

// A uniformly distributed integer from 0 to range - 1.
int32_t RandomInt(int32_t range);

} // namespace kestrova
