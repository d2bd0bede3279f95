// The about box: version, credits, the translators of the catalogue in use and the homepage
// button; and every picture the shell's windows ask the icon store for.

#include "core/locale_guard.h"
#include "core/translate.h"
#include "core/version.h"
#include "gui/icons/png_store.h"
#include "about_url_catcher.h"
#include "shell/about.h"
#include "shell_ui_fixture.h"

#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>

namespace kestrova::test {
namespace {

// The entry with the empty msgid is the gettext header, where the translator lines stand. "Close"
// is there to show that the form's own texts are translated from the same catalogue.
constexpr const char* kAboutTestCatalogue = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Last-Translator: Ana Test <ana@example.org>\n"
"Language-Team: Testers\n"

msgid "Close"
msgstr "Schließen"
)";

class AboutTest : public ShellInstanceFixture {
protected:
    std::unique_ptr<TAboutForm> Create() {
        return std::unique_ptr<TAboutForm>(RunFormCreate(new TAboutForm(nullptr, Inst())));
    }
    static std::vector<std::string> Lines(QListWidget* list) {
        std::vector<std::string> lines;
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
};

TEST_F(AboutTest, ShowsTheVersionAndCreditsEveryLibraryWithItsAddress) {
    auto about = Create();
    EXPECT_EQ(about->VersionLabel()->text().toStdString(),
              "Version " + GetFileVersionText(true, true));
    EXPECT_FALSE(about->CopyrightLabel()->text().isEmpty());
    // The list is read once and searched per library, so order and extra lines do not matter, but
    // a credit must match a whole line of the form "* name (address)".
    const std::vector<std::string> lines = Lines(about->Credits());
    for (const TLibraryCredit& credit : LibraryCredits()) {
        const std::string expected =
            std::string("* ") + credit.Name + " (" + credit.Address + ")";
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    // The loop above compares the box with LibraryCredits() itself and would pass on an empty
    // list; these names must be in it.
    for (const char* library : {"Qt", "FFmpeg", "PulseAudio", "TagLib", "pugixml", "PCRE2"})
        EXPECT_TRUE(std::any_of(LibraryCredits().begin(), LibraryCredits().end(),
                                [&](const TLibraryCredit& c) { return c.Name == std::string(library); }))
            << library;
}

TEST_F(AboutTest, TheTranslatorsComeFromTheCatalogueHeader) {
    KESTROVA_REQUIRE_TOOL("msgfmt");
    TTempFolder catalogues;
    WriteBytes(catalogues.File("de.po"), kAboutTestCatalogue);
    ASSERT_EQ(CompileCatalogue(catalogues, "de", catalogues.File("de.po")).exitCode, 0);
    TLanguageGuard language;
    // The locale has to be German before InitTranslation and Create, because the form takes its
    // texts while it is being created.
    TLocaleGuard german("de_DE.UTF-8", LC_MESSAGES);
    KESTROVA_REQUIRE_LOCALE(german);
    InitTranslation(catalogues.Path());
    auto about = Create();
    // Points the translation at a folder that does not exist, so the process no longer depends on
    // the temporary catalogue. The form already holds its German texts, so the checks below still
    // see them.
    InitTranslation(catalogues.File("none"));
    const std::vector<std::string> lines = Lines(about->Localization());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Last-Translator: Ana Test <ana@example.org>"),
              lines.end());
    EXPECT_EQ(about->CloseButton()->text().toStdString(), "Schließen");
}

TEST_F(AboutTest, TheHomepageButtonOpensTheAddressAndHidesWithoutOne) {
    auto about = Create();
    EXPECT_EQ(about->Homepage(), kProductHomepage);
    // The built-in address may be empty, so the expected state is worked out from it rather than
    // fixed.
    EXPECT_EQ(about->HomepageButton()->isHidden(), std::string(kProductHomepage).empty());
    TAboutUrlCatcher catcher;
    // Sends https addresses to the catcher's Open slot instead of a real web browser. The handler
    // applies to the whole process, so it is unset below while the catcher still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    about->SetHomepage("https://kestrova.example.org/start");
    // isVisible() is true only when the window itself is shown, so the form must be shown before
    // the button is checked.
    about->show();
    EXPECT_TRUE(about->HomepageButton()->isVisible());
    about->HomepageButton()->click();
    about->SetHomepage("");
    EXPECT_TRUE(about->HomepageButton()->isHidden());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // One entry proves that the single click opened the address exactly once.
    EXPECT_EQ(catcher.urls, (std::vector<std::string>{"https://kestrova.example.org/start"}));
}

TEST(ShellPictures, EveryPictureTheShellAsksForLoadsAt16Pixels) {
    for (const char* name :
         {"logicon_info", "logicon_error", "logicon_warning", "logicon_status", "logicon_playlist",
          "logicon_debug", "logicon_unknown", "systemlog_clear", "systemlog_view", "other__splash",
          "other__about", "mainicon", "mainicon_01", "mainicon_02"}) {
        SCOPED_TRACE(name);
        const QImage& image = GetImage(name, 16, false, false);
        // Stops the whole test at the first missing picture, since the pixel checks below need an
        // image.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.height(), 16);
        // A fully transparent image would pass the size check, so at least one pixel must have an
        // alpha above 128; both loops end at the first one found.
        bool anyOpaque = false;
        for (int y = 0; y < image.height() && !anyOpaque; ++y)
            for (int x = 0; x < image.width() && !anyOpaque; ++x)
                anyOpaque = qAlpha(image.pixel(x, y)) > 128;
        EXPECT_TRUE(anyOpaque) << "a blank picture";
    }
}

} // namespace
} // namespace kestrova::test
