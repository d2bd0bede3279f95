#pragma once
// dB to a linear gain: 10^(dB/20), silence (0) at -999 dB or less.
// Kept here until the shared helper of the core takes its place.

#include <cmath>

namespace kestrova::sound::internal {

inline double DBToLinear(double dB) { return dB <= -999.0 ? 0.0 : std::pow(10.0, dB / 20.0); }

} // namespace kestrova::sound::internal
