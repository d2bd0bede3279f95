#include "core/format_date_time.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova::test {

namespace {

TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

} // namespace

TEST(FormatDateTimeExTest, StandardLetters) {
    const TDateTime t = Make(2024, 3, 5, 14, 7, 9, 45);
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"yy/m/d h:n:s z", "24/3/5 14:7:9 45"},
        {"hh:mm", "14:07"},
        {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
        {"h:nn am/pm", "2:07 pm"},
        {"hh:nn AM/PM", "02:07 PM"},
        {"h a/p", "2 p"},
        {"'yyyy' \"mm\" yyyy", "yyyy mm 2024"},
        {"ddddd", "2024-03-05"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "2024-03-05 14:07:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTimeEx(c.format, t), c.text) << c.format;
    EXPECT_EQ(FormatDateTimeEx("c", Make(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(FormatDateTimeEx("h am/pm", Make(2024, 3, 5, 0)), "12 am");
}

TEST(FormatDateTimeExTest, MillisecondLetters) {
    const TDateTime t = Make(2024, 3, 5, 0, 1, 5, 250);
    EXPECT_EQ(FormatDateTimeEx("nn:ss.u", t), "01:05.2");
    EXPECT_EQ(FormatDateTimeEx("nn:ss.v", t), "01:05.25");
}

// GNU date computes the ISO weekday, week, week-numbering year and day of the year.
TEST(FormatDateTimeExTest, ISOLettersAgreeWithGNUDate) {
    std::vector<TDateTime> dates = {Make(2021, 1, 3), Make(2024, 12, 30), Make(2020, 12, 31),
                                    Make(2026, 6, 15), Make(2027, 1, 1)};
    for (TDateTime d = Make(2020, 1, 1); d <= Make(2030, 12, 31); d = d + TDateTime(1))
        dates.push_back(d);
    TTempFolder temp;
    std::string dateLines;
    for (auto d : dates)
        dateLines += FormatDateTimeEx("yyyy-mm-dd", d) + "\n";
    WriteBytes(temp.File("dates.txt"), dateLines);
    auto oracle = RunTool("date -f " + ShellQuote(temp.File("dates.txt")) + " '+%u %V %G %g %j'");
    ASSERT_EQ(oracle.exitCode, 0) << "GNU date failed";

    std::istringstream lines(oracle.output);
    std::string expected;
    for (auto d : dates) {
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(FormatDateTimeEx("e ww iiii ii fff", d), expected)
            << FormatDateTimeEx("yyyy-mm-dd", d);
        EXPECT_EQ(ISOWeek(d), std::stoi(expected.substr(2, 2)));
    }
}

TEST(FormatDateTimeExTest, ISOLettersInEitherCaseAndOutsideQuotes) {
    const TDateTime d = Make(2021, 1, 3); // Sunday of week 53 of 2020, day 3
    EXPECT_EQ(FormatDateTimeEx("E W I F", d), "7 53 2020 3");
    EXPECT_EQ(FormatDateTimeEx("'week' w", d), "week 53");
    EXPECT_EQ(FormatDateTimeEx("iii-ff", d), "2020-03");
}

} // namespace kestrova::test
