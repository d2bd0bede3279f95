#pragma once
// Points in time and durations: TDateTime is local time in days since 1899-12-30,
// TTimeValue a duration or position in seconds (-1.0: not set or not computable).
// Every calendar conversion of the program lives here.

#include <compare>
#include <cstdint>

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
inline constexpr int64_t kMSecsPerDay = 86400000;

constexpr TDateTime TimeValueToDateTime(TTimeValue seconds) { return TDateTime(seconds / kSecondsPerDay); }
constexpr TTimeValue DateTimeToTimeValue(TDateTime t) { return t.Value * kSecondsPerDay; }

// The parts of a date-time, rounded to the millisecond. Before the day origin the time of day
// counts forwards from midnight like after it (-1.25 is 1899-12-29 06:00).
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

TDateTimeParts DecodeDateTime(TDateTime t);
// False when the numbers form no date of the years 1 to 9999 or no time of day.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime& out);
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& out);
// Raises EConvertError where the Try... form answers false.
TDateTime EncodeDateTime(const TDateTimeParts& parts);

// ISO 8601 calendar: day of the week 1 (Monday) to 7, week 1 to 53 holding Thursdays,
// the week-numbering year those weeks belong to; day of the year from 1.
int ISODayOfWeek(TDateTime t);
int ISOWeek(TDateTime t);
int ISOWeekYear(TDateTime t);
int DayOfYear(TDateTime t);
// 1 (Sunday) to 7, the order of the weekday name tables.
int DayOfWeek(TDateTime t);

// The current local date and time (wall clock, not the injectable tick clock).
TDateTime Now();

} // namespace kestrova
