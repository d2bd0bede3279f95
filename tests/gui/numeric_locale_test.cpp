/*
 * Checks that C library numbers are written and read with a point after the application object has
 * taken a locale whose decimal sign is a comma.
 */
#include "core/format.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kestrova::test {
extern bool g_commaBeforeReset;
extern bool g_germanLocaleAvailable;

TEST(NumericLocaleTest, NumbersKeepTheirPointAfterTheApplicationObjectExists) {
    if (!g_germanLocaleAvailable) {
        // A missing locale fails under CI, where a skip could pass unnoticed; elsewhere it skips
        // the test.
        if (UnderCI())
            FAIL() << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh generates it)";
        GTEST_SKIP() << "the de_DE.UTF-8 locale is missing; run scripts/install-deps.sh";
    }
    ASSERT_TRUE(g_commaBeforeReset) << "the application object no longer takes the user's "
                                       "locale; this guard tests nothing any more";
    EXPECT_EQ(Format("%.2f", 2.25), "2.25");
    char text[32];
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");
    EXPECT_DOUBLE_EQ(std::strtod("1.25", nullptr), 1.25);
}

} // namespace kestrova::test
