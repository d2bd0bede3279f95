/*
 * Converts between dB, linear gain and fader position. Both fader directions search the same
 * table, so each undoes the other within its range: position 0.4 lies halfway between 0.3 and 0.5
 * and gives -25 dB, and -25 dB gives 0.4.
 */
#include "core/gain.h"

#include <cmath>
#include <iterator>

namespace kestrova {

namespace {

struct TScalePoint {
    double Position, DB;
};
// Both columns must rise strictly: the searches take the first point not below the input, and
// Interpolate divides by the difference of neighbours.
constexpr TScalePoint kScale[] = {{0, -200},  {0.03, -60}, {0.15, -40},
                                  {0.3, -30}, {0.5, -20},  {1, 0}};

double Interpolate(double x, double x0, double x1, double y0, double y1) {
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

} // namespace

double DBToLinear(double dB) {
    return dB <= kSilenceDB ? 0.0 : std::pow(10.0, dB / 20.0);
}

double LinearToDB(double gain) {
    return gain <= 0 ? kSilenceDB : 20.0 * std::log10(gain);
}

double ScaleToDB(double position) {
    if (position <= kScale[0].Position)
        return kScale[0].DB;
    for (size_t i = 1; i < std::size(kScale); ++i)
        if (position <= kScale[i].Position)
            return Interpolate(position, kScale[i - 1].Position, kScale[i].Position,
                               kScale[i - 1].DB, kScale[i].DB);
    // Positions above 1 count as full level.
    return 0.0;
}

double DBToScale(double dB) {
    if (dB <= kScale[0].DB)
        return 0.0;
    for (size_t i = 1; i < std::size(kScale); ++i)
        if (dB <= kScale[i].DB)
            return Interpolate(dB, kScale[i - 1].DB, kScale[i].DB, kScale[i - 1].Position,
                               kScale[i].Position);
    return 1.0;
}

} // namespace kestrova
