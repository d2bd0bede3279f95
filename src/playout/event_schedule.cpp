/*
 * Finds the next second at which a pattern matches, working from fine to coarse.
 * NextEventExecution first rejects disabled, expired and empty patterns, then lets FindNext try
 * the current minute, the current hour, the rest of today and finally the following days. The
 * small set helpers depend on that screening, since they return -1 for an empty set. Nothing is
 * remembered between calls except the constant limit sets.
 */
#include "playout/event_schedule.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace kestrova {

namespace {

using namespace std::chrono;

constexpr TDateTime kNone(-1.0);

// A TDateTime counts in days, so 0.5 becomes 43,200,000. Rounding to the nearest millisecond
// absorbs the tiny differences that floating-point arithmetic leaves between equal times.
int64_t Milliseconds(TDateTime t) { return std::llround(t.Value * static_cast<double>(kMSecsPerDay)); }

bool Has(const TByteSet& set, int value) { return value >= 0 && value < 256 && set.test(value); }

int Smallest(const TByteSet& set) {
    for (int i = 0; i < 256; ++i)
        if (set.test(i)) return i;
    return -1;
}

// A value below the largest member proves that a later member exists, which is how FindNext knows
// that NextMember will succeed.
int Largest(const TByteSet& set) {
    for (int i = 255; i >= 0; --i)
        if (set.test(i)) return i;
    return -1;
}

// The smallest member at least value; callers know one exists.
int NextMember(const TByteSet& set, int value) {
    for (int i = value; i < 256; ++i)
        if (set.test(i)) return i;
    return -1;
}

// Every field has to agree, Day and Weekday included: Day {13} with Weekday {5} matches only a
// Friday the 13th. The ISO numbering, Monday 1 to Sunday 7, is that of the Weekday limits.
bool DateMatches(const TEventPattern& p, sys_days date) {
    const year_month_day ymd(date);
    if (p.Year > 0 && static_cast<int>(ymd.year()) != p.Year) return false;
    return Has(p.Month, static_cast<int>(static_cast<unsigned>(ymd.month()))) &&
           Has(p.Day, static_cast<int>(static_cast<unsigned>(ymd.day()))) &&
           Has(p.Weekday, static_cast<int>(weekday(date).iso_encoding()));
}

// Whether a month of the pattern has a day of the pattern at all, in a leap year at best.
bool SomeMonthHasADay(const TEventPattern& p) {
    // Indexed by month number, so entry 0 is only padding. February has 29 so that a leap-day
    // event is not ruled out; Month {2} with Day {30} is, and saves the whole walk over the days.
    // Year and weekday play no part here.
    static constexpr int kLongestMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        if (Has(p.Month, m))
            for (int d = 1; d <= kLongestMonth[m]; ++d)
                if (Has(p.Day, d)) return true;
    return false;
}

TDateTime At(sys_days date, int hour, int minute, int second) {
    const year_month_day ymd(date);
    TDateTimeParts parts;
    parts.Year = static_cast<int>(ymd.year());
    parts.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    TDateTime result;
    // A date or time that cannot be encoded counts as no execution.
    return TryEncodeDateTime(parts, result) ? result : kNone;
}

// Each step moves one unit forward and sets all finer units to their smallest members, so the
// first step that applies gives the earliest match. The order must therefore stay second, minute,
// hour, day.
TDateTime FindNext(const TEventPattern& p, TDateTime clock, TEventSearchCount& count) {
    const TDateTimeParts now = DecodeDateTime(clock);
    const sys_days today = sys_days(year(now.Year) / month(static_cast<unsigned>(now.Month)) /
                                    day(static_cast<unsigned>(now.Day)));
    const bool todayMatches = DateMatches(p, today);
    const bool inHour = todayMatches && Has(p.Hour, now.Hour);

    // Strictly later than the current second: with seconds {0, 30} a clock at 10:15:10 gives
    // 10:15:30, while at 10:15:30 this step does not apply.
    if (inHour && Has(p.Minute, now.Minute) && now.Second < Largest(p.Second))
        return At(today, now.Hour, now.Minute, NextMember(p.Second, now.Second + 1));
    // The current minute need not be in the set. With minutes {0, 15, 45} and second {0}, both
    // 10:15:30 and 10:20:00 lead to 10:45:00.
    if (inHour && now.Minute < Largest(p.Minute))
        return At(today, now.Hour, NextMember(p.Minute, now.Minute + 1), Smallest(p.Second));
    if (todayMatches && now.Hour < Largest(p.Hour))
        return At(today, NextMember(p.Hour, now.Hour + 1), Smallest(p.Minute), Smallest(p.Second));

    if (!SomeMonthHasADay(p)) return kNone;
    // Starts with tomorrow, because the steps above have used up today.
    for (int offset = 1; offset <= kEventSearchDays; ++offset) {
        const sys_days candidate = today + days(offset);
        // Candidates only get later, so none can match once the pattern's year is past. For a year
        // already gone by this ends the loop before a day is counted.
        if (p.Year > 0 && static_cast<int>(year_month_day(candidate).year()) > p.Year) break;
        ++count.Days;
        if (DateMatches(p, candidate))
            return At(candidate, Smallest(p.Hour), Smallest(p.Minute), Smallest(p.Second));
    }
    return kNone;
}

} // namespace

// Both ends must lie within 0..255; with first above last the set is empty.
TByteSet ByteSetRange(int first, int last) {
    TByteSet set;
    for (int i = first; i <= last; ++i) set.set(i);
    return set;
}

// Built on first use and kept until the program ends, so the reference stays valid and does not
// depend on the order in which files are initialised.
const TByteSet& TEventPatternLimits::Month() {
    static const TByteSet set = ByteSetRange(1, 12);
    return set;
}
const TByteSet& TEventPatternLimits::Day() {
    static const TByteSet set = ByteSetRange(1, 31);
    return set;
}
const TByteSet& TEventPatternLimits::Weekday() {
    static const TByteSet set = ByteSetRange(1, 7);
    return set;
}
const TByteSet& TEventPatternLimits::Hour() {
    static const TByteSet set = ByteSetRange(0, 23);
    return set;
}
const TByteSet& TEventPatternLimits::Minute() {
    static const TByteSet set = ByteSetRange(0, 59);
    return set;
}
const TByteSet& TEventPatternLimits::Second() { return Minute(); }

bool ClockReached(TDateTime iClock, TDateTime iTime) {
    return Milliseconds(iClock) >= Milliseconds(iTime);
}

TDateTime NextEventExecution(const TEventPattern& iPattern, TDateTime iClock,
                             TEventSearchCount* oCount) {
    TEventSearchCount unused;
    // Lets FindNext count without a null check. A caller's counter is added to, not reset, so it
    // sums up over several calls.
    TEventSearchCount& count = oCount ? *oCount : unused;
    const bool expires = iPattern.Expiration.Value > 0;
    // A clock exactly at Expiration already counts as expired.
    if (!iPattern.Enabled || (expires && ClockReached(iClock, iPattern.Expiration)))
        return kNone;
    // Must come before the search: the smallest member of an empty set is -1, which would
    // otherwise be used as an hour, minute or second.
    for (const TByteSet* set : {&iPattern.Month, &iPattern.Day, &iPattern.Weekday, &iPattern.Hour,
                                &iPattern.Minute, &iPattern.Second})
        if (set->none()) return kNone;
    const TDateTime found = FindNext(iPattern, iClock, count);
    // With an expiration of 18:00:00 a match at 18:00:00 is kept and one at 18:00:01 is dropped.
    if (found.Value < 0 || (expires && Milliseconds(found) > Milliseconds(iPattern.Expiration)))
        return kNone;
    return found;
}

} // namespace kestrova
