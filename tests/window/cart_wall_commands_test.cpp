// The cart wall window's favourite cart sets (a folder's sets in name order and single files, as
// a drop-down, tabs and buttons that select together) and its remote commands, which show and
// hide the window, step through the favourites and load sets named by the command.

#include "cart_wall_form_fixture.h"

#include "window/cart_set_buttons.h"

#include <QAbstractButton>
#include <QComboBox>

namespace kestrova::test {
namespace {

class CartWallCommandsTest : public CartWallFormFixture {
protected:
    // Favourites "a", "b", "c" from a folder (which also holds notes.txt) and "single" as a file;
    // each set's first pad is titled after it in upper case.
    TCartWallForm& MakeFavoriteWall(const std::string& options = "") {
        const std::string sets = folder.Path() + "/favourite sets";
        MakeCartWorld();
        for (const char* name : {"c", "a", "b"})
            WriteCartSetFile(sets + "/" + name + ".kvc", QString(name).toUpper().toStdString());
        WriteBytes(sets + "/notes.txt", "not a cart set");
        WriteCartSetFile(folder.Path() + "/elsewhere/single.kvc", "SINGLE");
        WriteWallGui("[Cartwall]\n" + options + "[Cartwall Favorites]\nItem0=" + sets +
                     "\nItem1=" + folder.Path() + "/elsewhere/single.kvc\nItem2=\nItem3=" + sets +
                     "/a.kvc\n");
        return MakeWallForm();
    }
    std::vector<std::string> CartWallTabCaptions(TCartWallForm& wallForm) {
        std::vector<std::string> captions;
        for (int i = 0; i < wallForm.FavoritesTabs()->Count(); ++i)
            captions.push_back(FromQString(wallForm.FavoritesTabs()->Button(i)->text()));
        return captions;
    }
    void ExpectCartWallSelection(TCartWallForm& wallForm, int index) {
        EXPECT_EQ(wallForm.FavoriteIndex(), index);
        EXPECT_EQ(wallForm.FavoritesTabs()->CurrentIndex(), index);
        EXPECT_EQ(wallForm.FavoritesButtons()->CurrentIndex(), index);
        EXPECT_EQ(wallForm.FavoritesDropDown()->currentIndex(), index);
        for (int i = 0; i < wallForm.FavoritesTabs()->Count(); ++i)
            EXPECT_EQ(wallForm.FavoritesTabs()->Button(i)->isChecked(), i == index) << "tab " << i;
    }
};

TEST_F(CartWallCommandsTest, FavouritesListAFoldersSetsByNameThenTheFiles) {
    TCartWallForm& wallForm = MakeFavoriteWall("FavoritesDropDown=on\nFavoritesButtons=on\n");
    const std::string sets = folder.Path() + "/favourite sets";
    EXPECT_EQ(wallForm.Favorites(),
              (std::vector<std::string>{sets + "/a.kvc", sets + "/b.kvc", sets + "/c.kvc",
                                        folder.Path() + "/elsewhere/single.kvc"}))
        << "Item3 is never read after the empty Item2";
    EXPECT_EQ(CartWallTabCaptions(wallForm), (std::vector<std::string>{"a", "b", "c", "single"}));
    EXPECT_EQ(wallForm.FavoritesDropDown()->count(), 4);
    EXPECT_EQ(wallForm.FavoritesButtons()->Count(), 4);
    ExpectCartWallSelection(wallForm, -1);

    // A click on tab "b" loads b.kvc; the list and the buttons follow.
    wallForm.FavoritesTabs()->Button(1)->click();
    SettleWall();
    EXPECT_EQ(FirstPadTitle("B"), "B");
    ExpectCartWallSelection(wallForm, 1);
    // The drop-down and the buttons select the tab of the same index.
    wallForm.FavoritesDropDown()->activated(2);
    SettleWall();
    EXPECT_EQ(FirstPadTitle("C"), "C");
    ExpectCartWallSelection(wallForm, 2);
    wallForm.FavoritesButtons()->Button(3)->click();
    SettleWall();
    EXPECT_EQ(FirstPadTitle("SINGLE"), "SINGLE");
    ExpectCartWallSelection(wallForm, 3);
}

TEST_F(CartWallCommandsTest, ShowAndHideChangeTheWindowAndTellTheDispatcher) {
    TCartWallForm& wallForm = MakeWallForm();
    EXPECT_EQ(VisibilityPosts(), std::vector<std::string>{"CARTWALL_SHOW"}) << "the first show";
    const struct {
        const char* command;
        bool visible;
        const char* posted; // "" for nothing
    } cases[] = {
        {"CARTWALL HIDE", false, "CARTWALL_HIDE"},
        {"CARTWALL HIDE", false, ""},
        {"CARTWALL SHOW", true, "CARTWALL_SHOW"},
        {"CARTWALL SHOW/HIDE", false, "CARTWALL_HIDE"},
        {"cartwall show", false, ""},
        {"CARTWALL SHOW NOW", false, ""},
        {"CARTWALL SHOW ;", false, ""}, // the blank stays part of the command
        {"CARTWALL SHOW/HIDE", true, "CARTWALL_SHOW"},
        {"CARTWALL HIDE", false, "CARTWALL_HIDE"},
        {"CARTWALL SHOW", true, "CARTWALL_SHOW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(wallForm.isVisible(), c.visible);
        const std::vector<std::string> expected =
            *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{};
        EXPECT_EQ(VisibilityPosts(), expected);
    }
}

TEST_F(CartWallCommandsTest, SetCommandsStepThroughTheFavouritesAndWrap) {
    const struct {
        const char* command;
        int selected;
        const char* loaded; // the first pad's title afterwards
    } cases[] = {
        {"CARTWALL NEXT SET", 0, "A"},     // none selected: the first
        {"CARTWALL NEXT SET", 1, "B"},
        {"CARTWALL PREVIOUS SET", 0, "A"},
        {"CARTWALL PREVIOUS SET", 3, "SINGLE"}, // before the first: the last
        {"CARTWALL NEXT SET", 0, "A"},     // after the last: the first
        {"CARTWALL CLOSE ALL", -1, ""},    // the wall closes its pads itself
        {"CARTWALL PREVIOUS SET", 3, "SINGLE"}, // none selected: the last
        {"CARTWALL NEXT SET ;", 3, "SINGLE"}, // not exactly the command
        {"cartwall next set", 3, "SINGLE"},
    };
    TCartWallForm& wallForm = MakeFavoriteWall();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        ExpectCartWallSelection(wallForm, c.selected);
        if (*c.loaded)
            EXPECT_EQ(FirstPadTitle(c.loaded), c.loaded);
        else
            EXPECT_TRUE(Eventually([&] { return Pad(0).GetState() == psEmpty; }));
    }
}

TEST_F(CartWallCommandsTest, NextSetWithoutFavouritesDoesNothing) {
    TCartWallForm& wallForm = MakeWallForm();
    Fill(Pad(0), {"Kept"});
    for (const char* command : {"CARTWALL NEXT SET", "CARTWALL PREVIOUS SET"}) {
        Command(command);
        EXPECT_EQ(wallForm.FavoriteIndex(), -1);
        EXPECT_EQ(FirstPadTitle("Kept"), "Kept") << command;
    }
}

TEST_F(CartWallCommandsTest, LoadSetLoadsTheNamedFileAndSelectsNoTab) {
    TCartWallForm& wallForm = MakeFavoriteWall();
    const std::string other = folder.Path() + "/other set.kvc";
    WriteCartSetFile(other, "OTHER");
    Command("CARTWALL NEXT SET");
    ExpectCartWallSelection(wallForm, 0);
    // A pad still loading its item keeps it through the next set, so the set loads first.
    ASSERT_EQ(FirstPadTitle("A"), "A");
    Command("CARTWALL LOAD SET " + other);
    EXPECT_EQ(FirstPadTitle("OTHER"), "OTHER");
    EXPECT_EQ(StackTitles(Pad(0)), std::vector<std::string>{"OTHER"});
    ExpectCartWallSelection(wallForm, -1);

    // A file that is no cart set changes nothing; an unreadable one fails in the handler.
    Command("CARTWALL NEXT SET");
    ASSERT_EQ(FirstPadTitle("A"), "A");
    WriteBytes(folder.Path() + "/broken.kvc", "<KestrovaCartwall><CartWall>");
    Command("CARTWALL LOAD SET " + folder.Path() + "/broken.kvc");
    Command("CARTWALL LOAD SET " + folder.Path() + "/missing.kvc");
    EXPECT_EQ(FirstPadTitle("A"), "A");
    ExpectCartWallSelection(wallForm, 0);
    Command("CARTWALL LOAD SET ");
    ExpectCartWallSelection(wallForm, 0);
}

} // namespace
} // namespace kestrova::test
