/*
 * Checks the calculation that finds when an event pattern is next due after a given clock. Tables
 * pair a pattern and a clock with the expected time as text, and a shared loop runs each table and
 * names the failing case. The second table also compares the number of days the search looked at,
 * which shows whether hopeless patterns are given up without a walk through the calendar. The last
 * test feeds each result back in as the next clock to check that the search moves forward.
 */
#include "playout/event_schedule.h"

#include "core/time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace kestrova {
namespace {

TByteSet Set(std::initializer_list<int> members) {
    TByteSet set;
    for (int m : members) set.set(m);
    return set;
}

// The -2 passed along differs from the -1 that Text turns into "none", so the two values cannot be
// mistaken for each other.
TDateTime At(const std::string& text) { return YMDHMSToDateTime(text, TDateTime(-2)); }

TDateTime AtMs(const std::string& text, int milliseconds) {
    // A TDateTime counts in days, so the milliseconds become a fraction of one. Without the cast
    // the division would be between integers and give 0 for anything shorter than a day.
    return At(text) + TDateTime(milliseconds / static_cast<double>(kMSecsPerDay));
}

// The text ends at whole seconds, so a stray millisecond in a result would not show here. The last
// test checks for that separately.
std::string Text(TDateTime t) { return t.Value == -1 ? "none" : DateTimeToYMDHMS(t); }

// Minute and second keep their defaults of 0, so the pattern is due on the full hour: from
// 11:59:59 the next time is 12:00:00.
TEventPattern Hourly() {
    TEventPattern p;
    p.Hour = ByteSetRange(0, 23);
    return p;
}

struct TCase {
    const char* name;
    TEventPattern pattern;
    TDateTime clock;
    const char* expected; // "none" for -1
    // Only the second test compares this value, so the cases of the first can leave it out.
    int days = 0;         // how many days the search looked at, where a test bounds it
};

// Starts from a default pattern, so a case spells out only what it changes. The plain function
// pointer accepts lambdas without captures. Their comma-separated assignments run from left to
// right, which is why the cases that take over Hourly do so before setting the expiration.
TEventPattern With(void (*edit)(TEventPattern&)) {
    TEventPattern p;
    edit(p);
    return p;
}

TEST(EventScheduleTest, NextExecutionOfEachPattern) {
    // A result must lie after the clock's own second, and smaller units restart when a larger one
    // moves on: with hours 8 and 14 and minute 15, a clock of 08:20 gives 14:15. The expiration is
    // treated differently on its two sides. A clock that has reached it gives "none", but an event
    // due exactly at it still counts. An empty set in any field matches nothing, so the answer is
    // "none" as well.
    const TCase cases[] = {
        {"defaults", TEventPattern{}, At("2024-03-01 10:00:00"), "2024-03-02 00:00:00"},
        {"next minute of the hour",
         With([](TEventPattern& p) { p.Hour = Set({8}), p.Minute = Set({0, 30}); }),
         AtMs("2024-03-01 08:00:00", 300), "2024-03-01 08:30:00"},
        {"last minute of the hour passed",
         With([](TEventPattern& p) { p.Hour = Set({8}), p.Minute = Set({0, 30}); }),
         AtMs("2024-03-01 08:30:00", 100), "2024-03-02 08:00:00"},
        {"next second of the minute",
         With([](TEventPattern& p) { p.Hour = Set({8}), p.Second = Set({0, 10, 20}); }),
         AtMs("2024-03-01 08:00:10", 500), "2024-03-01 08:00:20"},
        {"the current second is never chosen",
         With([](TEventPattern& p) { p.Hour = Set({23}), p.Minute = Set({59}), p.Second = Set({59}); }),
         At("2024-03-01 23:59:59"), "2024-03-02 23:59:59"},
        {"weekend from a Friday", With([](TEventPattern& p) { p.Weekday = Set({6, 7}); }),
         At("2024-03-01 12:00:00"), "2024-03-02 00:00:00"},
        {"29 February", With([](TEventPattern& p) { p.Month = Set({2}), p.Day = Set({29}); }),
         At("2025-01-10 00:00:00"), "2028-02-29 00:00:00"},
        {"a past year", With([](TEventPattern& p) { p.Year = 2000; }), At("2024-03-01 00:00:00"),
         "none"},
        {"a later year", With([](TEventPattern& p) { p.Year = 2026; }), At("2024-03-01 00:00:00"),
         "2026-01-01 00:00:00"},
        {"days that never exist", With([](TEventPattern& p) { p.Month = Set({2}), p.Day = Set({30, 31}); }),
         At("2024-03-01 00:00:00"), "none"},
        {"empty month", With([](TEventPattern& p) { p.Month.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"empty day", With([](TEventPattern& p) { p.Day.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"empty weekday", With([](TEventPattern& p) { p.Weekday.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"empty hour", With([](TEventPattern& p) { p.Hour.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"empty minute", With([](TEventPattern& p) { p.Minute.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"empty second", With([](TEventPattern& p) { p.Second.reset(); }), At("2024-03-01 00:00:00"), "none"},
        {"disabled", With([](TEventPattern& p) { p.Enabled = false; }), At("2024-03-01 00:00:00"), "none"},
        {"clock at expiration",
         With([](TEventPattern& p) { p = Hourly(), p.Expiration = At("2024-03-01 12:00:00"); }),
         At("2024-03-01 12:00:00"), "none"},
        {"a second before expiration: due at it",
         With([](TEventPattern& p) { p = Hourly(), p.Expiration = At("2024-03-01 12:00:00"); }),
         At("2024-03-01 11:59:59"), "2024-03-01 12:00:00"},
        {"due before expiration",
         With([](TEventPattern& p) { p.Hour = Set({8}), p.Expiration = At("2024-03-02 00:00:00"); }),
         At("2024-03-01 07:00:00"), "2024-03-01 08:00:00"},
        {"the next match lies after expiration",
         With([](TEventPattern& p) { p.Hour = Set({8}), p.Expiration = At("2024-03-02 00:00:00"); }),
         At("2024-03-01 09:00:00"), "none"},
        {"the hour rolls over to the next listed hour",
         With([](TEventPattern& p) { p.Hour = Set({8, 14}), p.Minute = Set({15}); }),
         At("2024-03-01 08:20:00"), "2024-03-01 14:15:00"},
        {"the last second of the year",
         With([](TEventPattern& p) { p.Month = Set({1}), p.Day = Set({1}); }),
         At("2024-12-31 23:59:59"), "2025-01-01 00:00:00"},
    };
    // Text returns a std::string, so this compares characters and not the addresses of two
    // literals.
    for (const TCase& c : cases)
        EXPECT_EQ(Text(NextEventExecution(c.pattern, c.clock)), c.expected) << c.name;
}

// A pattern no date can match is answered without walking a century of days, so an event list
// holding one loads as fast as any other.
TEST(EventScheduleTest, ThePatternsThatNeverComeDueAreFoundOutEarly) {
    // A count of 0 means the pattern was rejected before any day was looked at. 29 February can
    // exist, so it has to be searched for: 355 is the number of days in 2025 after 10 January. The
    // match in 2028 takes 355 + 365 + 365 + 60 = 1145 days, the last part reaching from 1 January
    // to 29 February.
    const TCase cases[] = {
        {"30 February", With([](TEventPattern& p) { p.Month = Set({2}), p.Day = Set({30}); }),
         At("2024-03-01 00:00:00"), "none", 0},
        {"31 April, June, September, November",
         With([](TEventPattern& p) { p.Month = Set({4, 6, 9, 11}), p.Day = Set({31}); }),
         At("2024-03-01 00:00:00"), "none", 0},
        {"days beyond any month", With([](TEventPattern& p) { p.Day = Set({0, 32, 200}); }),
         At("2024-03-01 00:00:00"), "none", 0},
        {"a past year", With([](TEventPattern& p) { p.Year = 2000; }), At("2024-03-01 00:00:00"),
         "none", 0},
        {"29 February of a common year",
         With([](TEventPattern& p) { p.Year = 2025, p.Month = Set({2}), p.Day = Set({29}); }),
         At("2025-01-10 00:00:00"), "none", 355},
        // The count counts: a match years ahead walks the days up to it.
        {"29 February, three years ahead",
         With([](TEventPattern& p) { p.Month = Set({2}), p.Day = Set({29}); }),
         At("2025-01-10 00:00:00"), "2028-02-29 00:00:00", 1145},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so that no case starts with the days of the one before it.
        TEventSearchCount count;
        EXPECT_EQ(Text(NextEventExecution(c.pattern, c.clock, &count)), c.expected);
        EXPECT_EQ(count.Days, c.days);
    }
}

TEST(EventScheduleTest, ResultsLieOnWholeSecondsAfterTheClock) {
    TEventPattern everySecond;
    everySecond.Hour = ByteSetRange(0, 23);
    everySecond.Minute = ByteSetRange(0, 59);
    everySecond.Second = ByteSetRange(0, 59);
    // One millisecond before a full second and two seconds before midnight: the three results are
    // 23:59:59, 00:00:00 and 00:00:01, so the loop also crosses into the next day.
    TDateTime clock = AtMs("2024-03-01 23:59:58", 999);
    for (int i = 0; i < 3; ++i) {
        const TDateTime next = NextEventExecution(everySecond, clock);
        EXPECT_EQ(DecodeDateTime(next).MilliSecond, 0);
        EXPECT_GT(next, clock);
        // Times are binary fractions of a day, so a difference of one second may be off by a tiny
        // amount. Rounding to whole milliseconds keeps that from failing the limit.
        EXPECT_LE(std::llround(DateTimeToTimeValue(next - clock) * 1000), 1000);
        // From here on the clock lies exactly on a matching second, and a search that accepted the
        // current second would return the same time again and fail the check for a later one.
        clock = next;
    }
    EXPECT_EQ(Text(clock), "2024-03-02 00:00:01");
}

} // namespace
} // namespace kestrova
