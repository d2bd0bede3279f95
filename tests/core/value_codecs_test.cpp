#include "core/base64.h"
#include "core/color_codec.h"
#include "core/cue_positions.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kestrova::test {

// coreutils' base64 reads our CR LF-wrapped values back (-i skips the CR).
TEST(Base64ValueTest, WrappedValuesDecodeWithCoreutils) {
    KESTROVA_REQUIRE_TOOL("base64");
    std::mt19937 random(42);
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(random() & 0xFF);
    std::string value = EncodeBase64Value(bytes);
    ASSERT_EQ(value.substr(0, 7), "base64:");
    std::string body = value.substr(7);
    // Lines of 76 characters joined by CR LF; the last line holds the rest.
    size_t start = 0;
    for (size_t end; (end = body.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_EQ(end - start, 76u);
    EXPECT_LE(body.size() - start, 76u);
    EXPECT_GT(start, 0u);

    TTempFolder temp;
    WriteBytes(temp.File("value.b64"), body);
    auto decoded = RunTool("base64 -d -i " + ShellQuote(temp.File("value.b64")));
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, bytes);
    EXPECT_EQ(DecodeBase64Value(value), bytes);
    EXPECT_EQ(DecodeBase64Value("base64:"), "");
    EXPECT_EQ(DecodeBase64Value("Base64:aGk="), "Base64:aGk=");
}

TEST(ColorCodecTest, HTMLColorsAndCueColours) {
    EXPECT_EQ(HTMLToColor("#FF0000", 7), 0x0000FF);
    EXPECT_EQ(HTMLToColor("#F", 7), 7);
    EXPECT_EQ(HTMLToColor("255", 7), 255);
    EXPECT_EQ(ColorToHTML(CuePositionCategoryColor(cpcFadeOut)), "#A6CAF0");
    EXPECT_EQ(ColorToHTML(CuePositionCategoryColor(cpcCueIn)), "#00FF00");
    EXPECT_EQ(ColorToHTML(CuePositionCategoryColor(cpcCueOut)), "#FF0000");
}

// Whatever a setting holds, writing what was read gives the same text and the same colour back.
TEST(ColorCodecTest, StoredColoursSurviveAWriteUnchanged) {
    struct TCase {
        const char* stored;
        TColor read;
        const char* written;
    };
    const std::vector<TCase> cases = {
        {"#123456", 0x563412, "#123456"},
        {"255", 0x0000FF, "#FF0000"}, // an RGB integer is written in the usual form
        {"16777215", 0xFFFFFF, "#FFFFFF"},
        {"-31", -31, "-31"},
        {"-16777201", -16777201, "-16777201"}, // a system colour
        {"536870911", 0x1FFFFFFF, "536870911"},
        {"16777216", 0x01000000, "16777216"},
        {"-2147483648", INT32_MIN, "-2147483648"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const TColor read = HTMLToColor(c.stored, 7);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(ColorToHTML(read), c.written);
        EXPECT_EQ(HTMLToColor(ColorToHTML(read), 7), read);
    }
}

} // namespace kestrova::test
