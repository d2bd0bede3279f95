/*
 * Converts between fractional day counts and calendar parts by way of whole milliseconds and civil
 * days. Decoding, weekday, ISO week and day of the year all take their day from DayNumber, so they
 * agree on which day a moment belongs to. Encoding runs through the Try functions, which report
 * bad input by returning false, and EncodeDateTime turns that into an exception. Nothing is kept
 * between calls.
 */
#include "core/date_time.h"

#include "core/exceptions.h"
#include "core/translate.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace kestrova {

namespace {

using namespace std::chrono;

constexpr sys_days kDayOrigin = sys_days(year(1899) / December / 30);

int64_t DayNumber(TDateTime t) {
    // Rounding comes before the split, so a value a hair below midnight moves to the next day:
    // 0.9999999999 becomes 86400000 ms and thus day 1.
    int64_t ms = std::llround(t.Value * static_cast<double>(kMSecsPerDay));
    return ms / kMSecsPerDay; // towards zero: the time of day is counted apart from the sign
}

year_month_day CivilDate(TDateTime t) { return year_month_day(kDayOrigin + days(DayNumber(t))); }

// Monday-based day index of a civil day (0 = Monday).
int MondayIndex(sys_days d) { return static_cast<int>(weekday(d).iso_encoding()) - 1; }

// The Monday that starts ISO week 1 of a week-numbering year.
sys_days FirstISOWeekStart(int isoYear) {
    // 4 January lies in ISO week 1 of every year. In 2020 it was a Saturday, index 5, so week 1
    // began on 30 December 2019.
    sys_days jan4 = sys_days(year(isoYear) / January / 4);
    return jan4 - days(MondayIndex(jan4));
}

struct TISOWeekDate {
    int Year;
    int Week;
};

TISOWeekDate ISOWeekDate(TDateTime t) {
    sys_days d = kDayOrigin + days(DayNumber(t));
    // The week-numbering year is the civil year of this week's Thursday.
    sys_days thursday = d - days(MondayIndex(d)) + days(3);
    int isoYear = static_cast<int>(year_month_day(thursday).year());
    // For Friday 2021-01-01 the Thursday is 2020-12-31, 367 days after 2019-12-30; 367 / 7 is 52,
    // so the result is week 53 of 2020.
    int week = static_cast<int>((thursday - FirstISOWeekStart(isoYear)).count() / 7) + 1;
    return {isoYear, week};
}

} // namespace

TDateTimeParts DecodeDateTime(TDateTime t) {
    int64_t ms = std::llround(t.Value * static_cast<double>(kMSecsPerDay));
    // Must round as DayNumber does, or date and time could disagree near midnight. For -1.25 the
    // remainder is -21600000, whose absolute value gives 06:00.
    int64_t msOfDay = std::llabs(ms % kMSecsPerDay);
    year_month_day ymd = CivilDate(t);
    TDateTimeParts p;
    p.Year = static_cast<int>(ymd.year());
    p.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.Hour = static_cast<int>(msOfDay / 3600000);
    p.Minute = static_cast<int>(msOfDay / 60000 % 60);
    p.Second = static_cast<int>(msOfDay / 1000 % 60);
    p.MilliSecond = static_cast<int>(msOfDay % 1000);
    return p;
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
    // Checked before the casts to unsigned below, where a negative number would wrap; ok() then
    // rejects days such as 30 February.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    year_month_day ymd(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)));
    if (!ymd.ok()) return false;
    out = TDateTime(static_cast<double>((sys_days(ymd) - kDayOrigin).count()));
    return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    out = TDateTime(static_cast<double>(((h * 60 + n) * 60 + s) * 1000 + ms) /
                    static_cast<double>(kMSecsPerDay));
    return true;
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& out) {
    TDateTime date, time;
    // Local results keep out unchanged when either half fails.
    if (!TryEncodeDate(p.Year, p.Month, p.Day, date) ||
        !TryEncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond, time))
        return false;
    // Before the origin the day number is negative while the time of day still counts up.
    out = date.Value < 0 ? date - time : date + time;
    return true;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
    TDateTime out;
    if (!TryEncodeDateTime(p, out)) throw EConvertError(_("Invalid argument to date encode"));
    return out;
}

int ISODayOfWeek(TDateTime t) { return MondayIndex(kDayOrigin + days(DayNumber(t))) + 1; }

// Sunday: 7 % 7 + 1 = 1; Monday: 1 % 7 + 1 = 2.
int DayOfWeek(TDateTime t) { return ISODayOfWeek(t) % 7 + 1; }

int ISOWeek(TDateTime t) { return ISOWeekDate(t).Week; }

int ISOWeekYear(TDateTime t) { return ISOWeekDate(t).Year; }

int DayOfYear(TDateTime t) {
    sys_days d = kDayOrigin + days(DayNumber(t));
    sys_days jan1 = sys_days(year_month_day(d).year() / January / 1);
    return static_cast<int>((d - jan1).count()) + 1;
}

TDateTime Now() {
    // The clock is read once, so the whole seconds and the fraction added later belong to the same
    // instant.
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch()).count();
    double fraction = static_cast<double>(sinceEpoch % 1000000) / 1e6;
    TDateTime date;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return TDateTime(date.Value + secondsOfDay / kSecondsPerDay);
}

} // namespace kestrova
