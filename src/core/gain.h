#pragma once
// Gains in dB as every setting stores them (-999 dB is silence), and the fader scale of the
// volume controls.

namespace kestrova {

inline constexpr double kSilenceDB = -999.0;

double DBToLinear(double dB);   // 0 for -999 dB or less
double LinearToDB(double gain); // -999 for a gain of 0 (or less)

// The fader scale: position 0..1 against -200..0 dB, linear between fixed points.
double ScaleToDB(double position);
double DBToScale(double dB); // 0 for -200 dB or less, 1 above 0 dB

} // namespace kestrova
