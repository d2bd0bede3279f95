/*
 * Checks how a button skin gets its colours, borders and fonts for five button states: from its
 * defaults, from INI sections, from one-line skin commands and by copying another skin. Sections
 * are applied in the order given, and a key that names a state beats the common key. Saving writes
 * the state keys alone, and loading them again gives the same look. Colours are numbers with red
 * in the low byte, while the text form puts red first, so "#102030" is 0x302010.
 */
#include "core/ini_file_configuration.h"
#include "gui/widgets/button_skin.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class ButtonSkinTest : public ::testing::Test {
protected:
    // Writes the text to the same skin.ini and makes a new configuration over the folder. The
    // file's name without its extension is the "skin" that the load and save calls pass.
    TRef<IConfiguration> Config(const std::string& text) {
        WriteBytes(folder.File("skin.ini"), text);
        return TIniFileConfiguration::Create(folder.Path());
    }
    TTempFolder folder;
    TALButtonSkin skin;
};

TEST_F(ButtonSkinTest, StartsWithTheDocumentedLook) {
    EXPECT_EQ(skin.GetColor(bsInactiveHover), 0xF0CAA6);
    EXPECT_EQ(skin.GetColor(bsActive), 0xF0CAA6);
    EXPECT_EQ(skin.GetBorderColor(bsInactive), 0x808080);
    EXPECT_EQ(skin.GetBorderColor(bsActiveHover), 0);
    EXPECT_EQ(skin.GetFont(bsActive).Name, "Tahoma");
    EXPECT_EQ(skin.GetFont(bsActive).Size, 14);
    EXPECT_EQ(skin.GetFont(bsDisabled).Color, 0x808080);
    EXPECT_EQ(skin.GetFont(bsInactive).Color, 0);
    EXPECT_EQ(ButtonStateToStr(bsActiveHover), "ActiveHover");
    EXPECT_EQ(ButtonStateCaption(bsActiveHover), "Active+Hover");
}

TEST_F(ButtonSkinTest, LaterSectionsAndStateKeysOverrideCommonKeys) {
    auto config = Config("[General]\nColor=#102030\nActiveColor=#0000FF\nFontSize=9\n"
                         "[Player]\nBorderColor=#00FF00\nActiveFontName=Arial\n");
    skin.LoadConfig(*config, "skin", {"General", "Player"}, "");
    EXPECT_EQ(skin.GetColor(bsActive), 0xFF0000);   // the state key, red in the low byte
    EXPECT_EQ(skin.GetColor(bsInactive), 0x302010); // the common key
    EXPECT_EQ(skin.GetColor(bsDisabled), 0x302010);
    // Given only as a common key, so the state without a key of its own falls back to it.
    EXPECT_EQ(skin.GetBorderColor(bsActiveHover), 0x00FF00);
    EXPECT_EQ(skin.GetFont(bsActive).Name, "Arial");
    EXPECT_EQ(skin.GetFont(bsInactive).Name, "Tahoma");
    EXPECT_EQ(skin.GetFont(bsDisabled).Size, 9);

    auto both = Config("[General]\nColor=#102030\n[Player]\nColor=#405060\n");
    // A fresh skin, so that nothing from the first load can stand in for a value missing here.
    TALButtonSkin cascade;
    cascade.LoadConfig(*both, "skin", {"General", "Player"}, "");
    EXPECT_EQ(cascade.GetColor(bsInactive), 0x605040); // the later section wins
}

TEST_F(ButtonSkinTest, SavesOnlyTheThirtyStateKeys) {
    auto config = Config("");
    skin.SetColor(bsActive, 0x0000FF);
    skin.SaveConfig(*config, "skin", "Button", "");
    TRef<IStrings> values = config->ReadSectionValues("skin", "Button");
    // Five states times six attributes: colour, border colour, and the font's name, size, style
    // and colour.
    ASSERT_EQ(values->GetCount(), 30);
    EXPECT_EQ(values->GetValue("ActiveColor"), "#FF0000");
    for (const char* key : {"InactiveColor", "InactiveBorderColor", "InactiveFontName",
                            "InactiveFontSize", "InactiveFontStyle", "InactiveFontColor",
                            "DisabledFontColor", "ActiveHoverBorderColor"})
        EXPECT_GE(values->IndexOfName(key), 0) << key;
    EXPECT_LT(values->IndexOfName("Color"), 0);
    EXPECT_LT(values->IndexOfName("FontName"), 0);
    TALButtonSkin reloaded;
    reloaded.LoadConfig(*config, "skin", {"Button"}, "");
    EXPECT_EQ(reloaded.GetColor(bsActive), 0x0000FF);
}

TEST_F(ButtonSkinTest, ASkinCommandChangesOneAttributeOfOneState) {
    // ACTIVEHOVER begins with ACTIVE, so taking the shorter state name first would misread this
    // command. The ACTIVEFONTSIZE command below checks the other direction: it must leave
    // ActiveHover at 12.
    skin.LoadFromSkinText("ACTIVEHOVERFONTSIZE 12", "");
    EXPECT_EQ(skin.GetFont(bsActiveHover).Size, 12);
    for (TButtonState other : {bsInactive, bsInactiveHover, bsActive, bsDisabled})
        EXPECT_EQ(skin.GetFont(other).Size, 14) << ButtonStateToStr(other);

    skin.LoadFromSkinText("ACTIVEFONTSIZE 11", "");
    EXPECT_EQ(skin.GetFont(bsActive).Size, 11);
    EXPECT_EQ(skin.GetFont(bsActiveHover).Size, 12);
    EXPECT_EQ(skin.GetFont(bsInactive).Size, 14);

    skin.LoadFromSkinText("DISABLEDFONTCOLOR #FF0000", "");
    EXPECT_EQ(skin.GetFont(bsDisabled).Color, 0x0000FF);
    // Twenty digits don't fit even a 64-bit integer, so the size stays at 11.
    skin.LoadFromSkinText("ACTIVEFONTSIZE 99999999999999999999", ""); // from a remote: kept
    EXPECT_EQ(skin.GetFont(bsActive).Size, 11);
    skin.LoadFromSkinText("ACTIVEFONTSTYLE 3", "");
    EXPECT_EQ(skin.GetFont(bsActive).Style, 3); // bold and italic
    // The prefix is taken off before the state is read, and the value runs to the end of the text,
    // so a font name may contain spaces.
    skin.LoadFromSkinText("PLAYERINACTIVEFONTNAME DejaVu Sans", "PLAYER");
    EXPECT_EQ(skin.GetFont(bsInactive).Name, "DejaVu Sans");
    skin.LoadFromSkinText("INACTIVEFONTNAME Other", "PLAYER"); // another prefix
    EXPECT_EQ(skin.GetFont(bsInactive).Name, "DejaVu Sans");
}

TEST_F(ButtonSkinTest, AssignCopiesEveryStateAndTheHeightCoversTheLargestFont) {
    TALButtonSkin other;
    // GetFont gives access to the skin's own font, so this changes the skin in place. 28 is twice
    // the default size.
    other.GetFont(bsDisabled).Size = 28;
    other.SetBorderColor(bsInactive, 0x123456);
    skin.Assign(other);
    EXPECT_EQ(skin.GetBorderColor(bsInactive), 0x123456);
    EXPECT_EQ(skin.GetFont(bsDisabled).Size, 28);
    // Measured against a default skin and not a fixed height, which would depend on the installed
    // fonts.
    EXPECT_GT(skin.GetMaxFontHeight(), TALButtonSkin().GetMaxFontHeight());
}

} // namespace
} // namespace kestrova::test
