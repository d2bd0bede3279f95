/*
 * Checks the conversions between numbers, switches or bytes and their texts. The "Safe" and "Def"
 * readers answer bad input with a default, while StrToFloatAnySeparator() throws EConvertError.
 */
#include "core/exceptions.h"
#include "core/number_text.h"
#include "locale_guard.h"

#include <gtest/gtest.h>

namespace kestrova::test {

TEST(NumberTextTest, OnOffIsExact) {
    EXPECT_EQ(BoolToOnOff(true), "on");
    EXPECT_EQ(BoolToOnOff(false), "off");
    EXPECT_TRUE(OnOffToBool("on", false));
    EXPECT_FALSE(OnOffToBool("off", true));
    // Case counts, so "On" is neither value and the default comes back. Trying both defaults
    // proves that the text was not read.
    EXPECT_TRUE(OnOffToBool("On", true));
    EXPECT_FALSE(OnOffToBool("On", false));
    EXPECT_FALSE(OnOffToBool("true", false));
}

TEST(NumberTextTest, SafeIntegerConversions) {
    EXPECT_EQ(SafeStrToInt("x", 7), 7);
    EXPECT_EQ(SafeStrToInt("42", 7), 42);
    // The lowest int is written as a subtraction because 2147483648 itself does not fit into an
    // int. The next case, one above the highest int, gives the default and does not wrap round.
    EXPECT_EQ(SafeStrToInt("-2147483648", 7), -2147483647 - 1);
    EXPECT_EQ(SafeStrToInt("2147483648", 7), 7);
    // A leading $ marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(SafeStrToInt("$1F", 7), 31);
    EXPECT_EQ(SafeStrToInt("", 7), 7);
    EXPECT_EQ(SafeStrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(SafeStrToInt64("99999999999999999999"), 0);
    EXPECT_EQ(SafeStrToInt64("12a"), 0);
}

TEST(NumberTextTest, FloatsReadWithEitherSeparatorInEveryLocale) {
    auto check = [] {
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("1,5"), 1.5);
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("1.5"), 1.5);
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("+2"), 2.0);
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("-0,25"), -0.25);
        EXPECT_THROW(StrToFloatAnySeparator("1.2.3"), EConvertError);
        EXPECT_THROW(StrToFloatAnySeparator("abc"), EConvertError);
        EXPECT_THROW(StrToFloatAnySeparator("inf"), EConvertError);
        EXPECT_THROW(StrToFloatAnySeparator(""), EConvertError);
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparatorDef("x", 4.5), 4.5);
    };
    check();
    // German writes the decimal separator as a comma, so the same checks run again to show that
    // the result does not depend on the locale.
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    check();
}

TEST(NumberTextTest, HexAndPaddedTexts) {
    EXPECT_EQ(StrToHexBytes(std::string("\x01\xAB", 2)), "01 AB");
    EXPECT_EQ(StrToHexBytes(""), "");
    EXPECT_EQ(Int64ToHex16(-1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Int64ToHex16(0x1234ABCD), "000000001234ABCD");
    EXPECT_EQ(IntToStrZeroPadded(42, 5), "00042");
    // The width is a minimum: longer numbers are not cut.
    EXPECT_EQ(IntToStrZeroPadded(123456, 3), "123456");
}

// Every byte but the unreserved ones is escaped: 0x80 too (the second byte of "À") and the
// query separators "=", "?", ";".
TEST(NumberTextTest, URLEncodeEscapesAllButUnreservedBytes) {
    EXPECT_EQ(URLEncode("a b&c=d/\xC3\xA9"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(URLEncode("\xC3\x80"), "%C3%80");
    EXPECT_EQ(URLEncode("x?y;z#"), "x%3Fy%3Bz%23");
    EXPECT_EQ(URLEncode("Az09-._~"), "Az09-._~");
}

} // namespace kestrova::test
