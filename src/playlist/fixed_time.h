#pragma once
// Fixed times of day: where the nearest occurrence of a time of day or of a position within the
// hour lies.

#include "core/date_time.h"

namespace kestrova {

// The occurrence of the time of day of timeOfDay nearest to reference: on reference's day, the
// day after or the day before. At exactly half a day away the later one wins.
TDateTime NearestTimeOfDay(TDateTime reference, TDateTime timeOfDay);
// The occurrence of fixTime's minutes and seconds nearest to reference: in reference's hour, the
// hour after or the hour before. At exactly half an hour away the later one wins.
TDateTime NearestTimeOfHour(TDateTime reference, TDateTime fixTime);

} // namespace kestrova
