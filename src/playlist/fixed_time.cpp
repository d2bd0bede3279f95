#include "playlist/fixed_time.h"

#include <cmath>

namespace kestrova {

namespace {

constexpr int64_t kMSecsPerHour = 3600000;

// Times are worked out in whole milliseconds so that a time that is not exact in binary (10:00
// is 0.41666... days) counts as that time and not as a hair before or after it.
int64_t TotalMilliSeconds(TDateTime t) {
    return std::llround(t.Value * static_cast<double>(kMSecsPerDay));
}

int64_t FloorMod(int64_t value, int64_t period) {
    const int64_t rest = value % period;
    return rest < 0 ? rest + period : rest;
}

TDateTime FromMilliSeconds(int64_t ms) {
    return TDateTime(static_cast<double>(ms) / static_cast<double>(kMSecsPerDay));
}

// reference lies at offset within a period that starts at periodStart; target is the offset
// wanted. The occurrence in that period, or in the next or previous one when that is nearer.
TDateTime Nearest(int64_t periodStart, int64_t offset, int64_t target, int64_t period) {
    const int64_t forward = FloorMod(target - offset, period);
    int64_t result = periodStart + target;
    if (forward <= period / 2) {
        if (target < offset)
            result += period;
    } else if (target > offset) {
        result -= period;
    }
    return FromMilliSeconds(result);
}

} // namespace

TDateTime NearestTimeOfDay(TDateTime reference, TDateTime timeOfDay) {
    const int64_t total = TotalMilliSeconds(reference);
    const int64_t offset = FloorMod(total, kMSecsPerDay);
    const int64_t target = FloorMod(TotalMilliSeconds(timeOfDay), kMSecsPerDay);
    return Nearest(total - offset, offset, target, kMSecsPerDay);
}

TDateTime NearestTimeOfHour(TDateTime reference, TDateTime fixTime) {
    const int64_t total = TotalMilliSeconds(reference);
    const int64_t offset = FloorMod(total, kMSecsPerHour);
    const int64_t target = FloorMod(TotalMilliSeconds(fixTime), kMSecsPerHour);
    return Nearest(total - offset, offset, target, kMSecsPerHour);
}

} // namespace kestrova
