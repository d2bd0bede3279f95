#include "core/locale_guard.h"
#include "core/translate.h"
#include "gui/gettext_translator.h"
#include "support/test_files.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

constexpr const char* kGermanCatalogue = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Skip"
msgstr "Überspringen"

msgid "&Cancel"
msgstr "&Abbrechen"
)";

// Texts of our own code (_()) and texts Qt asks its translators for come from one catalogue,
// and Qt's texts are its own again once the translation object is gone.
TEST(TranslationTest, CodeTextsAndQtTextsShareOneCatalogue) {
    KESTROVA_REQUIRE_TOOL("msgfmt");
    TTempFolder catalogues;
    WriteBytes(catalogues.File("de.po"), kGermanCatalogue);
    ASSERT_EQ(CompileCatalogue(catalogues, "de", catalogues.File("de.po")).exitCode, 0)
        << "msgfmt failed";
    TLanguageGuard language;
    TLocaleGuard german("de_DE.UTF-8", LC_MESSAGES);
    KESTROVA_REQUIRE_LOCALE(german);
    {
        TGettextTranslation translation(catalogues.Path());
        EXPECT_EQ(_("Skip"), "Überspringen");
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Cancel"),
                  QStringLiteral("&Abbrechen"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Not in the catalogue"),
                  QStringLiteral("Not in the catalogue"));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Cancel"), QStringLiteral("&Cancel"));
    // Later tests of this program see the English texts again.
    InitTranslation(catalogues.File("none"));
    EXPECT_EQ(_("Skip"), "Skip");
}

TEST(TranslationTest, TheCatalogueFolderIsTheLocalSettingThenTheProgramsThenTheInstalledOne) {
    TTempFolder folder;
    const std::string program = folder.Path() + "/";
    const std::string installed = ChooseCatalogueFolder("", program);
    EXPECT_NE(installed, program + "locale");
    EXPECT_TRUE(installed.ends_with("share/locale")) << installed;
    std::filesystem::create_directories(folder.File("locale"));
    EXPECT_EQ(ChooseCatalogueFolder("", program), program + "locale");
    EXPECT_EQ(ChooseCatalogueFolder("/opt/kr/locale/", program), "/opt/kr/locale/");
}

} // namespace
} // namespace kestrova::test
