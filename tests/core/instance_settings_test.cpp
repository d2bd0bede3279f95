/*
 * Checks how raw settings become usable values: durations, file extensions, region names and
 * priorities. The conversions are mostly run over tables of cases, and each failure prints the
 * setting at fault. Out-of-range priorities are expected to fall back and leave a warning in the
 * list passed in, not to throw.
 */
#include "core/instance_settings.h"
#include "core/process.h"
#include "support/memory_configuration.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

TEST(InstanceSettingsTest, EndMonitorCountsSecondsBelowAThousandAndMillisecondsFromIt) {
    // Both sides of the switch of unit are covered: 999 is still 999 seconds, while 1000 is
    // already 1 second. A value in milliseconds loses its fraction, so 7500 gives 7.0 and not 7.5.
    struct TCase {
        int32_t setting;
        TTimeValue seconds;
    } cases[] = {{7, 7.0}, {7500, 7.0}, {999, 999.0}, {1000, 1.0}, {10, 10.0}, {0, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(EndMonDurationFromSetting(c.setting), c.seconds) << c.setting;
}

TEST(InstanceSettingsTest, FadeDurationKeepsTheFractionOfASecond) {
    EXPECT_DOUBLE_EQ(FadeDurationFromSetting(2500), 2.5);
    EXPECT_DOUBLE_EQ(FadeDurationFromSetting(5000), 5.0);
    EXPECT_DOUBLE_EQ(FadeDurationFromSetting(1), 0.001);
}

TEST(InstanceSettingsTest, ExtraFileExtensionsAreLowerCasedDottedAndHeldOnce) {
    // Duplicates are found after lower-casing, so "mp3 Mp3 MP3" leaves one entry, and the order of
    // first appearance is kept.
    struct TCase {
        std::string setting;
        std::vector<std::string> extensions;
    } cases[] = {
        {"MP3 wav MP3", {".mp3", ".wav"}},
        {"", {}},
        // Two blanks in a row, or blanks at the ends, make no extension of nothing.
        {"  aac  OGG ", {".aac", ".ogg"}},
        {"mp3 Mp3 MP3", {".mp3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtraFileExtensions(c.setting), c.extensions) << '"' << c.setting << '"';
}

TEST(InstanceSettingsTest, RegionNamesStopAtTheFirstGap) {
    TRef<TMemoryConfiguration> config = MakeRef<TMemoryConfiguration>();
    EXPECT_TRUE(ReadRegionNames(*config, "Kestrova", "Regions").empty());
    config->WriteString("Kestrova", "Regions", "Item1", "North");
    config->WriteString("Kestrova", "Regions", "Item2", "South");
    // Item3 is absent here, so reading ends after South and West is never reached.
    config->WriteString("Kestrova", "Regions", "Item4", "West");
    EXPECT_EQ(ReadRegionNames(*config, "Kestrova", "Regions"),
              (std::vector<std::string>{"North", "South"}));
    config->WriteString("Kestrova", "Regions", "Item3", "");
    EXPECT_EQ(ReadRegionNames(*config, "Kestrova", "Regions").size(), 2u) << "empty ends it too";
}

TEST(InstanceSettingsTest, PrioritiesOutsideTheirScaleTakeTheDefaultWithAWarning) {
    // Settings 0 to 6 are the accepted scale. Setting 2 and the fallback give the same priority,
    // so only the warning count tells a valid 2 from a rejected 7 or -1.
    struct TCase {
        int32_t setting;
        TThreadPriority priority;
        bool warned;
    } cases[] = {{0, TThreadPriority::tpIdle, false},
                 {2, TThreadPriority::tpLower, false},
                 {6, TThreadPriority::tpTimeCritical, false},
                 {7, TThreadPriority::tpLower, true},
                 {-1, TThreadPriority::tpLower, true}};
    for (const auto& c : cases) {
        TStartupWarnings warnings;
        EXPECT_EQ(DispatchThreadPriorityFromSetting(c.setting, warnings), c.priority) << c.setting;
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.setting;
    }
}

TEST(InstanceSettingsTest, ProcessPriorityClassOutsideItsScaleKeepsNormal) {
    // The final comparison shows "kept normal" only if the process started there. Elsewhere the
    // test is skipped, but under CI it fails so that the lost check is noticed.
    int before = GetProcessPriority();
    if (before != 3) {
        if (UnderCI()) FAIL() << "the test process does not run at normal priority";
        GTEST_SKIP() << "the test process does not run at normal priority";
    }
    for (int32_t setting : {6, -3}) {
        TStartupWarnings warnings;
        ApplyProcessPriorityClass(setting, warnings);
        // Must be an ASSERT, since the next line indexes the first warning.
        ASSERT_EQ(warnings.size(), 1u) << setting;
        EXPECT_NE(warnings[0].find("PriorityClass"), std::string::npos) << warnings[0];
    }
    EXPECT_EQ(GetProcessPriority(), before);
}

} // namespace
} // namespace kestrova::test
