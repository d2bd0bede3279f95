/*
 * Writes small settings files to a temporary folder and reads folder settings back through the
 * class under test, covering placeholders, trailing delimiters and absent values.
 */
#include "core/local_settings.h"

#include "core/version.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(LocalSettingsTest, ReplacesTheReleaseAndEndsFoldersWithADelimiter) {
    test::TTempFolder folder;
    const std::string file = folder.File("LocalSettings.ini");
    test::WriteBytes(file, "[Folders]\nRoot=/data/$RELEASE/x$RELEASE\nLocale=/usr/share/kr/\n"
                           "Empty=\n");
    TLocalSettings settings(file);
    const std::string release = GetFileVersionText(false, false);
    // Both placeholders are replaced and the missing final slash is added. Locale already ends in
    // one and gets no second, and an empty value stays empty instead of becoming "/".
    EXPECT_EQ(settings.GetLocalSetting("Root"), "/data/" + release + "/x" + release + "/");
    EXPECT_EQ(settings.GetLocalSetting("Locale"), "/usr/share/kr/");
    EXPECT_EQ(settings.GetLocalSetting("Empty"), "");
    EXPECT_EQ(settings.GetLocalSetting("Missing"), "");
}

TEST(LocalSettingsTest, AMissingFileHoldsNothingAndIsNotCreated) {
    test::TTempFolder folder;
    const std::string file = folder.File("LocalSettings.ini");
    { TLocalSettings settings(file);
      EXPECT_EQ(settings.GetLocalSetting("Root"), ""); }
    // Checked after the inner block has destroyed the settings object, so a file written on
    // destruction would be caught too.
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace kestrova
