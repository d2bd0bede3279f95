#pragma once
// Points in time and durations: TDateTime is local time in days since 1899-12-30,
// TTimeValue a duration or position in seconds (-1.0: not set or not computable).

#include <compare>

namespace kestrova {

using TTimeValue = double;

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Value(days) {}
    constexpr auto operator<=>(const TDateTime&) const = default;
    constexpr TDateTime operator+(TDateTime o) const { return TDateTime(Value + o.Value); }
    constexpr TDateTime operator-(TDateTime o) const { return TDateTime(Value - o.Value); }
};

inline constexpr double kSecondsPerDay = 86400.0;

constexpr TDateTime TimeValueToDateTime(TTimeValue seconds) { return TDateTime(seconds / kSecondsPerDay); }
constexpr TTimeValue DateTimeToTimeValue(TDateTime t) { return t.Value * kSecondsPerDay; }

// The current local date and time (wall clock, not the injectable tick clock).
TDateTime Now();

} // namespace kestrova
