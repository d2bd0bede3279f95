/*
 * Checks the conversions between times and text: the stored form of time values, durations as
 * typed, display formats and date texts. The stored form depends on the instance's goCompat3x
 * option, so those tests use a fixture that owns an instance and switches the option. The other
 * conversions take no instance and are plain tests. Most cases sit in tables, and each failure
 * names the text or format that caused it.
 */
#include "core/exceptions.h"
#include "core/time_text.h"
#include "locale_guard.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace kestrova::test {

namespace {

class TimeTextTest : public ::testing::Test {
protected:
    // Replaces the whole option set, so switching off leaves no option on.
    void SetCompat3x(bool on) {
        m_instance->SetOptions(on ? TGlobalOptions{goCompat3x} : TGlobalOptions{});
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(m_instance.get()); }

    TRef<TTestInstance> m_instance = NewTestInstance();
};

// Parts left out are zero, so a date alone means midnight.
TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

} // namespace

TEST_F(TimeTextTest, StrToTimeValueReadsEveryStoredForm) {
    struct Case {
        const char* text;
        // A bare whole number is seconds up to 10000 and a count of 100-ns units above that:
        // "10001" gives 10001 / 10000000 = 0.0010001. The clock forms are strict, so "2:5" and
        // "1:02:03.45" read as 0 because a digit is lacking, while "1:02:03.456" gives 3600 + 120
        // + 3.456.
        double seconds;
    } cases[] = {
        {"1:02:03.456", 3723.456},
        {"2:05", 125},
        {"2:5", 0},
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"+12.5", 12.5},
        {"5000", 5000},
        {"10000", 10000},
        {"10001", 0.0010001},
        {"abc", 0},
        {"", 0},
        {"1:02:03.45", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(StrToTimeValue(Instance(), c.text), c.seconds, 1e-9) << c.text;
}

TEST_F(TimeTextTest, StrToTimeValueReadsHundredNanosecondUnitsInCompatibilityMode) {
    SetCompat3x(true);
    // In this mode even small whole numbers are units: 5000 / 10000000 = 0.0005. A decimal point
    // still marks seconds.
    EXPECT_NEAR(StrToTimeValue(Instance(), "5000"), 0.0005, 1e-12);
    EXPECT_NEAR(StrToTimeValue(Instance(), "12.5"), 12.5, 1e-12);
}

TEST_F(TimeTextTest, StrToTimeValueRaisesOnOverflowingSeconds) {
    // 999999 hours are 3599996400 seconds, more than the 2147483647 a signed 32-bit integer holds.
    EXPECT_THROW(StrToTimeValue(Instance(), "999999:00:00"), EIntOverflow);
}

TEST_F(TimeTextTest, TimeValueToStrWritesThreeDecimalsWithADotInEveryLocale) {
    // The decimals also keep large times apart from unit counts: "12000.000" reads back as
    // seconds, a bare "12000" would not.
    EXPECT_EQ(TimeValueToStr(Instance(), 0), "0.000");
    EXPECT_EQ(TimeValueToStr(Instance(), 1.5), "1.500");
    // German writes a decimal comma, so a conversion that followed the locale would give "1,500"
    // here.
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    EXPECT_EQ(TimeValueToStr(Instance(), 1.5), "1.500");
    EXPECT_NEAR(StrToTimeValue(Instance(), "1.500"), 1.5, 1e-12);
}

TEST_F(TimeTextTest, TimeValueToStrWritesHundredNanosecondUnitsInCompatibilityMode) {
    SetCompat3x(true);
    EXPECT_EQ(TimeValueToStr(Instance(), 1.5), "15000000");
    // Counts whose seconds no double holds exactly are written back as they were read.
    for (const char* units : {"2466", "1", "333", "86399999"})
        EXPECT_EQ(TimeValueToStr(Instance(), StrToTimeValue(Instance(), units)), units) << units;
}

// Whatever finite time is written is read back, in both stored forms and however long its text.
TEST_F(TimeTextTest, EveryFiniteTimeValueReadsBackAsWritten) {
    // 1e12 and 9.3e11 seconds are 1e19 and 9.3e18 units, both past the signed 64-bit limit of
    // about 9.22e18.
    const double values[] = {0,     1.5,    10000.25, 1e12, 9.3e11, 1e59, -1e59,
                             1e200, 2e301, -3.5,     std::numeric_limits<double>::max()};
    for (bool compat : {false, true}) {
        SetCompat3x(compat);
        for (double value : values) {
            const std::string text = TimeValueToStr(Instance(), value);
            // Above the bound the value itself is expected, since scaling it here could overflow:
            // 2e301 * 1e7 is 2e308, beyond the largest double.
            SCOPED_TRACE((compat ? "compatible: " : "") + text);
            // The compatible form keeps whole 100-ns units, to the nearest one.
            const double expected =
                compat && std::abs(value) < 1e290 ? std::round(value * 1e7) / 1e7 : value;
            EXPECT_DOUBLE_EQ(StrToTimeValue(Instance(), text), expected);
        }
    }
}

TEST_F(TimeTextTest, LongDigitTextsAreHundredNanosecondUnitsLikeShortOnes) {
    struct Case {
        std::string text;
        double seconds;
    };
    // The 67 digits of the third text are 1e66 units, hence 1e59 seconds.
    const std::vector<Case> cases = {
        {"99999999999999999", 9999999999.9999999},      // fits 64 bits
        {"99999999999999999999", 9999999999999.9999999}, // does not
        {"1" + std::string(66, '0'), 1e59},
        {std::string(400, '9'), 0}, // no double holds it
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToTimeValue(Instance(), c.text), c.seconds) << c.text;
}

// Typed input is looser than the stored form: "1:75" is accepted as 60 + 75 = 135. Decimals past
// the third are cut, not rounded, so "2.1239" gives 2.123. Text that is no duration, such as one
// with four parts, gives 0 instead of raising.
TEST(ParseDurationTest, ReadsTypedDurations) {
    struct Case {
        const char* text;
        double seconds;
    } cases[] = {
        {"90", 90},        {"1:30", 90},  {"1:30.5", 90.5}, {"1:00:00", 3600}, {"2.05", 2.05},
        {"2.1239", 2.123}, {"1:75", 135}, {"", 0},          {"word", 0},       {"1:2:3:4", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ParseDuration(c.text), c.seconds, 1e-9) << c.text;
}

TEST(ParseDurationTest, RaisesForNumbersBeyondThirtyTwoBits) {
    // Two different failures: the first number does not fit by itself, while 999999 fits and only
    // its product with 3600 overflows.
    EXPECT_THROW(ParseDuration("99999999999"), EConvertError);
    EXPECT_THROW(ParseDuration("999999:00:00"), EIntOverflow);
}

// Truncating drops leading zero parts, and "!" marks where the part that must stay begins: 3
// seconds give "03" with the mark before ss, but "00:03" with it before nn. The "u" and "v" cases
// show one and two decimals, and hours wrap at a day, so 25 hours show as "01".
TEST(FormatTimeValueTest, TruncatesAndKeepsTheMarkedTail) {
    struct Case {
        const char* format;
        bool truncate;
        double seconds;
        const char* text;
    } cases[] = {
        {"hh:nn:ss", true, 3, "0:00:03"},      {"hh:nn:!ss", true, 3, "03"},
        {"hh:!nn:ss", true, 3, "00:03"},       {"nn:ss.u", false, 65.25, "01:05.2"},
        {"nn:ss.v", false, 65.25, "01:05.25"}, {"hh", false, 25 * 3600, "01"},
        {"hh:nn:ss", false, 3, "00:00:03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeValue(c.format, c.truncate, c.seconds), c.text) << c.format;
}

TEST(FixedDateTimeTextTest, ISO8601Texts) {
    const TDateTime d = Make(2001, 2, 3, 4, 5, 6);
    // Day zero is 1899-12-30; the flag decides whether it is written as an empty text or as that
    // date.
    EXPECT_EQ(DateTimeToISO8601(true, TDateTime(0)), "");
    EXPECT_EQ(DateTimeToISO8601(false, TDateTime(0)), "1899-12-30T00:00:00");
    EXPECT_EQ(ISO8601ToDateTime("", d), TDateTime(0));
    // The default is returned for an impossible date, whereas the empty text above gives day zero
    // even though a default was passed.
    EXPECT_EQ(ISO8601ToDateTime("2023-02-30T10:00:00", d), d);
    const TDateTime t = Make(2024, 3, 1, 12);
    EXPECT_EQ(DateTimeToISO8601(true, t), "2024-03-01T12:00:00");
    EXPECT_EQ(ISO8601ToDateTime(DateTimeToISO8601(true, t), d), t);
}

TEST(FixedDateTimeTextTest, YMDHMSTextsAndTheTypedForms) {
    const TDateTime d = Make(2001, 2, 3);
    const TDateTime noon = Make(2024, 3, 1, 12);
    EXPECT_EQ(DateTimeToYMDHMS(noon), "2024-03-01 12:00:00");
    // Dots mean day first and slashes month first, so "01.03.2024" and "03/01/2024" are both the
    // first of March. 12:30 AM is half past midnight. Unlike the ISO reader, this one answers the
    // default for an empty text.
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"2024-03-01 12:00:00", noon},
        {"01.03.2024 12:00:00", noon},
        {"03/01/2024 12:00 PM", noon},
        {"2024-03-01 12:00", noon},
        {"01.03.2024", Make(2024, 3, 1)},
        {"03/01/2024 12:30 AM", Make(2024, 3, 1, 0, 30)},
        {"garbage", d},
        {"2024-02-30 12:00:00", d},
        {"31.02.2024", d},
        {"", d},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YMDHMSToDateTime(c.text, d), c.expected) << c.text;
}

TEST(FixedDateTimeTextTest, TruncToHourDropsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(TruncToHour(Make(2024, 3, 1, 10, 45, 12, 345)), Make(2024, 3, 1, 10));
}

} // namespace kestrova::test
