// The cart wall window over a real 3 x 2 cart wall: the grid and its margins, the adjusted size,
// a window of its own or a frame, and the toolbar (load and save through dialogs answered here,
// clear, PFL mode also switched from a remote).

#include "cart_wall_form_fixture.h"

#include "core/default_directory.h"
#include "core/text_file.h"
#include "../gui/gui_test_support.h"
#include "window/cart_set_buttons.h"

#include <QComboBox>
#include <QFileDialog>
#include <QToolBar>

namespace kestrova::test {
namespace {

// Drives the window from both sides: through its clicks, actions and dialogs with the effect read
// back from the pads and the wall, and through the wall or a remote command with the effect read
// back from the window. Skin and option texts are written before the window is made, and the
// layout tests then compare its geometry with sums worked out from them. A modal dialog blocks the
// call that opens it, so its answer is queued first. Changes that arrive later are awaited with
// SettleWall or Eventually before they are checked.
class CartWallFormTest : public CartWallFormFixture {
protected:
    // Answers the next file dialog with file; gives its title and the folder it opened in.
    void AnswerCartWallDialog(const std::string& file, QString& title, QString& openedIn) {
        // Must be called before the click that opens the dialog, because that click does not
        // return until the dialog closes. The file name is captured by value, but title and
        // openedIn by reference, so the caller's strings have to outlive the answer.
        WhenIdle([file, &title, &openedIn] {
            auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog showed";
                return;
            }
            // Title and folder are read before selectFile, since selecting a file by its full path
            // can move the dialog to that file's folder and hide where it had opened.
            title = dialog->windowTitle();
            openedIn = dialog->directory().absolutePath();
            EXPECT_EQ(dialog->nameFilters(), QStringList{"Kestrova Cart Set (*.kvc)"});
            dialog->selectFile(ToQString(file));
            // QFileDialog declares accept() protected while QDialog has it public. The cast only
            // gets past that access rule; the call is virtual, so the file dialog's own accept
            // still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    // The panel's top left corner and size within the grid.
    QRect CartWallPanelRect(int index) {
        // Mapped into the grid's coordinates rather than taken from pos(), which counts from the
        // direct parent only, so panels can be compared with each other and with the grid's
        // rectangle.
        TCartPlayerForm& panel = form->Panel(index);
        return QRect(panel.mapTo(form->Grid(), QPoint(0, 0)), panel.size());
    }
};

TEST_F(CartWallFormTest, PanelsFillAnEqualGridWithSpacingOnlyBetweenThem) {
    WriteCartSkin("[Cartwall]\nSpacing=5\n");
    TCartWallForm& wallForm = MakeWallForm();
    ASSERT_EQ(wallForm.PanelCount(), 6);
    EXPECT_EQ(wallForm.Spacing(), 5);
    // Left, top, right and bottom for each panel, row by row. A side has the spacing of 5 only
    // where a neighbour lies: panel 1, top middle, has 5 left, right and below but 0 above.
    const struct {
        int left, top, right, bottom;
    } margins[] = {{0, 0, 5, 5}, {5, 0, 5, 5}, {5, 0, 0, 5},
                   {0, 5, 5, 0}, {5, 5, 5, 0}, {5, 5, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(&wallForm.Panel(i).CartPlayer(), &Pad(i));
        EXPECT_EQ(wallForm.Panel(i).PlayerCount(), 6);
        const QMargins got = wallForm.PanelMargins(i);
        EXPECT_EQ(got, QMargins(margins[i].left, margins[i].top, margins[i].right, margins[i].bottom));
    }
    // On screen: no spacing at the outer edges, twice the spacing between neighbours, and equal
    // columns and rows.
    const QRect grid = wallForm.Grid()->rect();
    EXPECT_EQ(CartWallPanelRect(0).topLeft(), QPoint(0, 0));
    EXPECT_EQ(CartWallPanelRect(5).bottomRight(), grid.bottomRight());
    // QRect::right() is left + width - 1, so the extra 1 is taken off to get the free pixels
    // between: 5 from the right margin of panel 0 plus 5 from the left margin of panel 1 make 10.
    EXPECT_EQ(CartWallPanelRect(1).left() - CartWallPanelRect(0).right() - 1, 10);
    EXPECT_EQ(CartWallPanelRect(3).top() - CartWallPanelRect(0).bottom() - 1, 10);
    // Centres are compared with a tolerance because the outer columns have a margin on one side
    // only. With a spacing of 5, column 0 loses 5 pixels on its right, so its centre sits about
    // 2.5 pixels left of the cell's centre; the rest allows for rounding.
    const int cell = grid.width() / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(CartWallPanelRect(i).left() + CartWallPanelRect(i).width() / 2,
                    cell * i + cell / 2, 6)
            << "column " << i;
}

TEST_F(CartWallFormTest, AdjustedSizeFollowsTheColumnsRowsAndShownControls) {
    const std::string sets = folder.Path() + "/sets";
    const struct {
        const char* options;
        bool favorites;
        bool buttons, tabs, topBar;
    } cases[] = {
        {"", false, false, false, true},                           // default 5, nothing to offer
        {"", true, false, true, true},                             // default 5 with favourites
        {"Toolbar=off\nFavoritesTabs=off\n", true, false, false, false},
        {"Toolbar=off\nFavoritesTabs=off\nFavoritesButtons=on\n", true, true, false, false},
        {"FavoritesButtons=on\nFavoritesDropDown=on\n", true, true, true, true},
        {"Toolbar=off\nFavoritesDropDown=on\n", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.favorites ? " with favourites" : ""));
        // The previous round's window goes before MakeCartWorld builds the wall anew, so no window
        // is left over a wall that has been replaced.
        form.reset();
        MakeCartWorld();
        WriteCartSetFile(sets + "/one.kvc", "One");
        // Each option text ends with a newline because the favourites section header is appended
        // straight after it; without the newline the header would run into the last option's line.
        WriteWallGui(std::string("[Cartwall]\n") + c.options +
                     (c.favorites ? "[Cartwall Favorites]\nItem0=" + sets + "\n" : ""));
        TCartWallForm& wallForm = MakeWallForm();
        EXPECT_EQ(!wallForm.FavoritesButtons()->isHidden(), c.buttons);
        EXPECT_EQ(!wallForm.FavoritesTabs()->isHidden(), c.tabs);
        EXPECT_EQ(!wallForm.TopBar()->isHidden(), c.topBar);
        const int panelHeight = CalcPlayerFormHeight(wallForm.Panel(0));
        // Expected sums for 3 columns and 2 rows: 250 pixels a column, the spacing counted once in
        // the height and not in the width. Favourite buttons stand beside the grid and add width;
        // tabs and top bar stack with it and add height. With "Toolbar=off" and
        // "FavoritesDropDown=on" the width stays 750 and both tabs and top bar count, as the
        // drop-down alone keeps the bar shown.
        int width = 3 * 250;
        int height = 2 * panelHeight + wallForm.Spacing();
        if (c.buttons) {
            EXPECT_GT(wallForm.FavoritesButtons()->width(), 0);
            width += wallForm.FavoritesButtons()->width();
        }
        if (c.tabs) {
            EXPECT_GT(wallForm.FavoritesTabs()->height(), 0);
            height += wallForm.FavoritesTabs()->height();
        }
        if (c.topBar) {
            EXPECT_GT(wallForm.TopBar()->height(), 0);
            height += wallForm.TopBar()->height();
        }
        EXPECT_EQ(wallForm.AdjustedWidth(), width);
        EXPECT_EQ(wallForm.AdjustedHeight(), height);
        EXPECT_EQ(wallForm.width(), width);
        EXPECT_EQ(wallForm.height(), height);
    }
}

TEST_F(CartWallFormTest, OwnWindowIsTopLevelAndEmbeddedIsAFrameInTheGivenParent) {
    MakeCartWorld();
    QWidget mainWindow;
    std::unique_ptr<TCartWallForm> embedded(
        TCartWallForm::Create(&mainWindow, Inst(), TRef<ICartWallControl>(wall.get()), false));
    EXPECT_FALSE(embedded->OwnWindow());
    EXPECT_EQ(embedded->parentWidget(), &mainWindow);
    EXPECT_FALSE(embedded->isWindow());
    embedded.reset();

    auto owner = std::make_unique<QWidget>();
    // The window has no Qt parent, so Qt's parent and child rule does not delete it. The QPointer
    // turns null when the window is destroyed, which shows that the end of the owner still takes
    // it along.
    QPointer<TCartWallForm> own(
        TCartWallForm::Create(owner.get(), Inst(), TRef<ICartWallControl>(wall.get()), true));
    EXPECT_TRUE(own->OwnWindow());
    EXPECT_TRUE(own->isWindow());
    EXPECT_EQ(own->parentWidget(), nullptr) << "its own taskbar entry";
    owner.reset();
    EXPECT_TRUE(own.isNull()) << "the owner frees its window";
}

TEST_F(CartWallFormTest, EscapeHidesNeitherTheWallNorItsPanels) {
    MakeCartWorld();
    QWidget mainWindow;
    mainWindow.resize(800, 400);
    std::unique_ptr<TCartWallForm> embedded(
        TCartWallForm::Create(&mainWindow, Inst(), TRef<ICartWallControl>(wall.get()), false));
    // isVisible() is true only when every ancestor is visible too, so the main window has to be
    // shown before the embedded wall and its panel can pass the checks below.
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QTest::keyClick(&embedded->Panel(0), Qt::Key_Escape);
    QTest::keyClick(embedded.get(), Qt::Key_Escape);
    EXPECT_TRUE(embedded->Panel(0).isVisible());
    EXPECT_TRUE(embedded->isVisible());
    embedded.reset();

    TCartWallForm& own = MakeWallForm();
    QTest::keyClick(&own, Qt::Key_Escape);
    EXPECT_TRUE(own.isVisible()) << "the wall is no dialog that Esc cancels";
}

TEST_F(CartWallFormTest, LoadAndSaveGoThroughTheirDialogsAndRememberTheFolders) {
    TCartWallForm& wallForm = MakeWallForm();
    const std::string loadFolder = folder.Path() + "/load here";
    const std::string saveFolder = folder.Path() + "/save here";
    std::filesystem::create_directories(saveFolder);
    WriteCartSetFile(loadFolder + "/morning.kvc", "Morning");
    wallForm.SelectFavorite(-1);

    QString title, openedIn;
    AnswerCartWallDialog(loadFolder + "/morning.kvc", title, openedIn);
    wallForm.LoadClick();
    SettleWall();
    EXPECT_EQ(FromQString(title), "Load cart set");
    EXPECT_EQ(FirstPadTitle("Morning"), "Morning");
    EXPECT_EQ(GetDefaultDirectory(*Inst()->GetConfig(), ddCartwallLoad, ""), loadFolder);

    // Saving adds ".kvc" and remembers its own folder; loading opens where it was left.
    Fill(Pad(1), {"Second"});
    // The name is given without an extension, so the file found below as "evening.kvc" shows that
    // saving added it.
    AnswerCartWallDialog(saveFolder + "/evening", title, openedIn);
    wallForm.SaveClick();
    EXPECT_EQ(FromQString(title), "Save cart set");
    const std::string saved = saveFolder + "/evening.kvc";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_NE(ReadFileBytes(saved).find("<KestrovaCartwall Version=\"2\">"), std::string::npos);
    EXPECT_EQ(GetDefaultDirectory(*Inst()->GetConfig(), ddCartwallSave, ""), saveFolder);

    wall->CloseAll();
    // Pad 0 must be seen empty before the second load. The saved set holds the same title,
    // "Morning", so a pad that had not closed yet would pass the later check without any loading.
    ASSERT_TRUE(Eventually([&] { return Pad(0).GetState() == psEmpty; }));
    AnswerCartWallDialog(saved, title, openedIn);
    wallForm.LoadClick();
    SettleWall();
    // The save in between went to another folder, yet loading opens in the first one: the two
    // directions are remembered under separate keys, ddCartwallLoad and ddCartwallSave.
    EXPECT_EQ(openedIn, ToQString(loadFolder));
    EXPECT_EQ(FirstPadTitle("Morning"), "Morning");
    EXPECT_TRUE(Eventually([&] { return LoadedTitle(Pad(1)) == "Second"; }));
}

TEST_F(CartWallFormTest, ClearClosesEveryPadThatIsNotOnAirAndSelectsNoFavourite) {
    const std::string sets = folder.Path() + "/sets";
    MakeCartWorld();
    WriteCartSetFile(sets + "/a.kvc", "A");
    WriteWallGui("[Cartwall Favorites]\nItem0=" + sets + "\n");
    TCartWallForm& wallForm = MakeWallForm();
    wallForm.SelectFavorite(0);
    EXPECT_EQ(FirstPadTitle("A"), "A");
    Fill(Pad(1), {"B"});
    Fill(Pad(2), {"C"});
    // Pad 2 is the counterexample: it is filled like pad 1 but playing, so clearing has to tell
    // the pads apart by their state.
    Play(Pad(2));
    ASSERT_EQ(Pad(2).GetState(), psPlaying);

    wallForm.ClearAction()->trigger();
    SettleWall();
    EXPECT_TRUE(Eventually([&] { return Pad(0).GetState() == psEmpty && Pad(1).GetState() == psEmpty; }));
    EXPECT_EQ(Pad(2).GetState(), psPlaying);
    EXPECT_EQ(wallForm.FavoriteIndex(), -1);
    EXPECT_EQ(wallForm.FavoritesTabs()->CurrentIndex(), -1);
}

TEST_F(CartWallFormTest, PFLButtonSetsTheModeAndFollowsTheRemote) {
    TCartWallForm& wallForm = MakeWallForm();
    QAction* pfl = wallForm.PFLAction();
    ASSERT_TRUE(pfl->isCheckable());
    EXPECT_FALSE(pfl->isChecked());
    // Triggering a checkable action flips its check mark at once. The check after SettleWall
    // therefore also shows that the wall's own notice did not flip it back.
    pfl->trigger();
    SettleWall();
    EXPECT_TRUE(wall->GetPFLMode());
    EXPECT_TRUE(pfl->isChecked());
    pfl->trigger();
    SettleWall();
    EXPECT_FALSE(wall->GetPFLMode());

    // The opposite direction: the wall changes first and the action is never triggered, so its
    // check mark can only have come from the wall.
    Command("CARTWALL PFL ON");
    EXPECT_TRUE(wall->GetPFLMode());
    EXPECT_TRUE(pfl->isChecked()) << "the button follows the wall's change";
    Command("CARTWALL PFL OFF");
    EXPECT_FALSE(pfl->isChecked());
}

} // namespace
} // namespace kestrova::test
