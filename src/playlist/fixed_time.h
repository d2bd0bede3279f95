#pragma once
// Fixed times of day: how a playlist treats items with a fixed start, and where the nearest
// occurrence of a time of day or of a position within the hour lies.

#include "core/date_time.h"
#include "core/enum_set.h"

#include <cstdint>

namespace kestrova {

enum TFixedTimeHandlingOption : uint8_t {
    fthWaitHard,       // a hard fixed-time item waits for its time when the items before end early
    fthWaitSoft,       // the same for soft fixed times
    fthLiveBacktiming, // the playing item's remaining time counts from where it started
};
using TFixedTimeHandling = EnumSet<TFixedTimeHandlingOption>;

// The occurrence of the time of day of timeOfDay nearest to reference: on reference's day, the
// day after or the day before. At exactly half a day away the later one wins.
TDateTime NearestTimeOfDay(TDateTime reference, TDateTime timeOfDay);
// The occurrence of fixTime's minutes and seconds nearest to reference: in reference's hour, the
// hour after or the hour before. At exactly half an hour away the later one wins.
TDateTime NearestTimeOfHour(TDateTime reference, TDateTime fixTime);

} // namespace kestrova
