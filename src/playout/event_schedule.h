#pragma once
// When a scheduled event comes due next: a pure computation over the event's date and time
// pattern and a clock reading, so the event item, the list and the benchmarks share one rule.

#include "core/byte_set.h"
#include "core/date_time.h"

namespace kestrova {

// The members each pattern field may hold.
struct TEventPatternLimits {
    static const TByteSet& Month();   // 1..12
    static const TByteSet& Day();     // 1..31
    static const TByteSet& Weekday(); // 1 = Monday .. 7 = Sunday
    static const TByteSet& Hour();    // 0..23
    static const TByteSet& Minute();  // 0..59
    static const TByteSet& Second();  // 0..59
};

// The members from first to last (both included).
TByteSet ByteSetRange(int first, int last);

struct TEventPattern {
    int32_t Year = 0; // 0 or less: every year
    TByteSet Month = ByteSetRange(1, 12);
    TByteSet Day = ByteSetRange(1, 31);
    TByteSet Weekday = ByteSetRange(1, 7);
    TByteSet Hour = ByteSetRange(0, 0);
    TByteSet Minute = ByteSetRange(0, 0);
    TByteSet Second = ByteSetRange(0, 0);
    TDateTime Expiration;  // 0 or less: never expires
    bool Enabled = true;
};

// How far ahead the search for a matching day goes.
inline constexpr int kEventSearchDays = 36525;

// How much a search looked at, for the tests that bound it.
struct TEventSearchCount {
    int Days = 0; // the days after the clock's date whose date was compared with the pattern
};

// The first whole second after the clock's current second that the pattern matches, or -1:
// disabled, expired (the clock has reached Expiration), an empty field, no match within
// kEventSearchDays days of the clock's date, or a match that lies after Expiration (an event must
// never fire once it has expired; a match exactly at Expiration stays). A pattern no calendar
// date can match (30 February, a year gone by) is answered without walking the days.
TDateTime NextEventExecution(const TEventPattern& iPattern, TDateTime iClock,
                             TEventSearchCount* oCount = nullptr);

// Whether iClock has reached iTime, compared in whole milliseconds so that a time read from a
// text and the same time computed count as equal.
bool ClockReached(TDateTime iClock, TDateTime iTime);

} // namespace kestrova
