/*
 * Checks the conversion of byte sets and of a 168-cell week grid to text and back, including which
 * errors bad set texts raise.
 */
#include "core/byte_set.h"
#include "core/exceptions.h"

#include <gtest/gtest.h>

namespace kestrova::test {

namespace {
TByteSet Set(std::initializer_list<unsigned> members) {
    TByteSet s;
    for (unsigned m : members)
        s.set(m);
    return s;
}
} // namespace

TEST(ByteSetTest, ReadsNumbersAndRanges) {
    EXPECT_EQ(StrToByteSet("1, 3-5"), Set({1, 3, 4, 5}));
    EXPECT_EQ(StrToByteSet(""), Set({}));
    EXPECT_EQ(StrToByteSet("0,255"), Set({0, 255}));
    EXPECT_EQ(StrToByteSet(" 7 - 9 "), Set({7, 8, 9}));
}

// A range needs a lower start than end, so both 5-5 and 5-2 fail. Beyond 255 the form matters: the
// range 300-301 is a format error, the single number 256 a range error.
TEST(ByteSetTest, RaisesForInvalidParts) {
    for (const char* text : {"5-5", "a", "300-301", "1,,2", "3-", "-3", "5-2"})
        EXPECT_THROW(StrToByteSet(text), EConvertError) << text;
    try {
        StrToByteSet("5-5");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid ByteSet Format");
    }
    EXPECT_THROW(StrToByteSet("256"), ERangeError);
    EXPECT_THROW(StrToByteSet("99999999999"), ERangeError);
}

// Two neighbours already form a run: 7 and 8 become 7-8, while 5 stays alone.
TEST(ByteSetTest, WritesRuns) {
    EXPECT_EQ(ByteSetToStr(Set({254, 255})), "254-255");
    EXPECT_EQ(ByteSetToStr(Set({0, 1, 2, 5, 7, 8})), "0-2, 5, 7-8");
    EXPECT_EQ(ByteSetToStr(Set({})), "");
    EXPECT_EQ(StrToByteSet(ByteSetToStr(Set({0, 3, 4, 100, 255}))), Set({0, 3, 4, 100, 255}));
}

TEST(WeekHourGridTest, TextHas168CellsAndShortTextsKeepTheDefault) {
    TWeekHourGrid grid{};
    grid[0] = grid[167] = true;
    std::string text = WeekHourGridToStr(grid);
    ASSERT_EQ(text.size(), 168u);
    EXPECT_EQ(text.front(), '1');
    EXPECT_EQ(text[1], '0');
    EXPECT_EQ(StrToWeekHourGrid(text, false), grid);

    // Ten characters fill cells 0 to 9, where anything but '1', such as the x, means false. Only
    // the cells after the text take the default.
    TWeekHourGrid partial = StrToWeekHourGrid("1x01000001", true);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(partial[i], "1x01000001"[i] == '1') << i;
    for (size_t i = 10; i < 168; ++i)
        EXPECT_TRUE(partial[i]) << i;
}

} // namespace kestrova::test
