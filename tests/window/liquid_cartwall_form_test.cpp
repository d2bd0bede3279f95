// The free-layout cart wall window: tiles laid out from page units, the handles that resize and
// move them, the tabs following the pages, the tiles following a page's items, drops of dragged
// playlists, tiles that play on the cart wall's output, and a picture for a person.

#include "liquid_cartwall_form_fixture.h"

#include "../gui/gui_test_support.h"
#include "core/exceptions.h"
#include "gui/message_dialog.h"
#include "gui/qt_colors.h"
#include "support/wait_until.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace kestrova::test {
namespace {

using LiquidCartwallFormTest = LiquidCartwallFormFixture;

// Tests the window in both directions between a page's data and its widgets. Pages and items are
// changed through the module's page list, SettleLiquid delivers the queued notices, and the tabs
// and tiles are then compared; mouse drags, drops and clicks go the other way and are read back
// from the page, the tile's player or the test devices. Tile bounds are kept in page units and
// turned into pixels by the ratio of panel to page. The module must be started before a page is
// made, and SettleLiquid must follow a change before its effect is read.
struct TLiquidGeometryRow {
    const char* name;
    QSize panel;
    QSize page;
    QRect tile;   // page units
    QRect pixels; // on the tile panel
};

class LiquidCartwallGeometry : public LiquidCartwallFormFixture,
                               public ::testing::WithParamInterface<TLiquidGeometryRow> {};

TEST_P(LiquidCartwallGeometry, TilesArePlacedByTheirPageUnits) {
    const TLiquidGeometryRow& row = GetParam();
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page = LiquidPage("A", {{"X", row.tile}});
    // The page size is the scale for the tile's bounds, not a change to them: the same bounds give
    // other pixels on a larger or smaller page.
    page->SetWidth(row.page.width());
    page->SetHeight(row.page.height());
    MakeLiquidForm(row.panel.width(), row.panel.height());
    ASSERT_EQ(form->ItemInfoCount(), 1);
    EXPECT_EQ(form->ItemInfo(0).Player()->geometry(), row.pixels);
}

// Each value is scaled by panel / page along its axis. In "Half" the left is 100 * 500 / 1000 = 50
// and the top 200 * 400 / 1000 = 80. "Rounded" tells rounding from cutting off: the width 7 * 333
// / 800 = 2.9 becomes 3 and the height 9 * 250 / 600 = 3.75 becomes 4.
INSTANTIATE_TEST_SUITE_P(
    Panels, LiquidCartwallGeometry,
    ::testing::Values(
        TLiquidGeometryRow{"Half", {500, 400}, {1000, 1000}, {100, 200, 300, 150}, {50, 80, 150, 60}},
        TLiquidGeometryRow{"Full", {1000, 800}, {1000, 1000}, {100, 200, 300, 150}, {100, 160, 300, 120}},
        TLiquidGeometryRow{"Rounded", {333, 250}, {800, 600}, {3, 5, 7, 9}, {1, 2, 3, 4}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LiquidCartwallFormTest, ResizingTheViewScalesEveryTileInProportion) {
    StartLiquidModule();
    LiquidPage("A", {{"X", {100, 200, 300, 150}}, {"Y", {500, 500, 100, 100}}});
    MakeLiquidForm(500, 400);
    // The panel is resized while the window is up, so tiles that already exist have to be placed
    // again. The page's size is never set here, and the figures below fit 1000 x 1000 units: the
    // second tile's top is 500 * 800 / 1000 = 400.
    form->ItemsPanel()->setFixedSize(1000, 800);
    SettleLiquid();
    ASSERT_EQ(form->ItemInfoCount(), 2);
    EXPECT_EQ(form->ItemInfo(0).Player()->geometry(), QRect(100, 160, 300, 120));
    EXPECT_EQ(form->ItemInfo(1).Player()->geometry(), QRect(500, 400, 100, 80));
}

// One drag: the handle's index as HandleRects orders them, the way the mouse goes in pixels, and
// the bounds the tile must then have. Handles 0 and 4 are the top left and bottom right corners, 8
// is the one in the middle that moves the whole tile.
struct TLiquidHandleRow {
    int handle;
    QPoint movement;
    QRect after; // page units
};

class LiquidCartwallHandles : public LiquidCartwallFormFixture,
                              public ::testing::WithParamInterface<TLiquidHandleRow> {};

TEST_P(LiquidCartwallHandles, ADragWritesTheNewBoundsBackInPageUnits) {
    const TLiquidHandleRow& row = GetParam();
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page = LiquidPage("A", {{"X", {100, 200, 300, 150}}});
    MakeLiquidForm(500, 400);
    form->SetEditMode(true);
    TCartwallItemInfo& info = form->ItemInfo(0);
    // The observer is added and its record cleared only after the setup, so that the PAGE_CHANGE
    // counted below comes from the drag.
    page->AddObserver(observer->Handle());
    ClearPosted();

    QWidget* handle = info.Handle(row.handle);
    ASSERT_TRUE(handle->isVisible());
    // Mouse positions are relative to the handle, so the drag starts at its centre and the row's
    // movement is simply added.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, grip + row.movement);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + row.movement);
    SettleLiquid();

    TRef<ILiquidCartwallItem> tile = page->GetItems()->GetItem(0);
    EXPECT_EQ(TileBounds(*tile), row.after);
    // At least one, as the number of notices during a drag is left open; what counts is that the
    // page reports the change.
    EXPECT_GE(CountOf("PAGE_CHANGE"), 1);
    // The way back from units to pixels for a 500 x 400 panel: half across, two fifths down.
    // Multiplying by 2 before dividing by 5 matters in integers, since 2 / 5 alone would be 0.
    const QRect pixels(row.after.x() / 2, row.after.y() * 2 / 5, row.after.width() / 2,
                       row.after.height() * 2 / 5);
    EXPECT_EQ(info.Player()->geometry(), pixels);
    const auto places = TCartwallItemInfo::HandleRects(pixels);
    for (int i = 0; i < TCartwallItemInfo::kHandleCount; ++i)
        EXPECT_EQ(info.Handle(i)->geometry(), places[static_cast<size_t>(i)]) << "handle " << i;
}

// One pixel is 2 units across and 2.5 down. Handle 8 moved by 10 shifts the left by 20 and keeps
// the size. Handle 4 moved by 25,10 adds 50 to the width and 25 to the height. Handle 0 moved by
// -10,-10 takes 20 off the left and 25 off the top and adds the same to the size, so the opposite
// corner stays at 400,350.
INSTANTIATE_TEST_SUITE_P(
    Drags, LiquidCartwallHandles,
    ::testing::Values(TLiquidHandleRow{8, {10, 0}, {120, 200, 300, 150}},
                      TLiquidHandleRow{4, {25, 10}, {100, 200, 350, 175}},
                      TLiquidHandleRow{0, {-10, -10}, {80, 175, 320, 175}}),
    [](const auto& row) { return "Handle" + std::to_string(row.param.handle); });

TEST_F(LiquidCartwallFormTest, HandlesShowOnlyInEditModeWhichIsOffAtStart) {
    StartLiquidModule();
    LiquidPage("A", {{"X", {100, 200, 300, 150}}, {"Y", {0, 0, 100, 100}}});
    MakeLiquidForm();
    EXPECT_FALSE(form->EditMode());
    EXPECT_FALSE(form->EditLayoutAction()->isChecked());
    for (int tile = 0; tile < form->ItemInfoCount(); ++tile)
        for (int i = 0; i < TCartwallItemInfo::kHandleCount; ++i)
            EXPECT_FALSE(form->ItemInfo(tile).Handle(i)->isVisible());
    form->EditLayoutAction()->trigger();
    EXPECT_TRUE(form->EditMode());
    // Being shown is not enough: handles that were hidden until now must also stand around their
    // own tile, so their places are compared with HandleRects for that tile's geometry.
    for (int tile = 0; tile < form->ItemInfoCount(); ++tile) {
        const auto places = TCartwallItemInfo::HandleRects(form->ItemInfo(tile).Player()->geometry());
        for (int i = 0; i < TCartwallItemInfo::kHandleCount; ++i) {
            EXPECT_TRUE(form->ItemInfo(tile).Handle(i)->isVisible());
            EXPECT_EQ(form->ItemInfo(tile).Handle(i)->geometry(), places[static_cast<size_t>(i)]);
        }
    }
}

TEST_F(LiquidCartwallFormTest, HandleRectsSitAroundTheTile) {
    const auto rects = TCartwallItemInfo::HandleRects(QRect(50, 80, 150, 60));
    // Clockwise from the top left corner, then the middle. The small ones are 5 pixels wide and
    // start 2 before their point: 50 - 2 = 48 on the left, 50 + 150 - 2 = 198 on the right, which
    // uses left + width and not QRect::right(). The middle one is 8 wide and starts 4 before the
    // centre 125,110, at 121,106.
    const std::vector<QRect> expected = {{48, 78, 5, 5},   {123, 78, 5, 5},  {198, 78, 5, 5},
                                         {198, 108, 5, 5}, {198, 138, 5, 5}, {123, 138, 5, 5},
                                         {48, 138, 5, 5},  {48, 108, 5, 5},  {121, 106, 8, 8}};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rects[i], expected[i]) << "handle " << i;
}

TEST_F(LiquidCartwallFormTest, RemovingTheCurrentPageSelectsThePageAtTheSameTabPosition) {
    StartLiquidModule();
    TRef<ILiquidCartwallPage> a = LiquidPage("A", {{"in A", {0, 0, 100, 100}}});
    TRef<ILiquidCartwallPage> b = LiquidPage("B", {{"in B", {0, 0, 100, 100}}});
    TRef<ILiquidCartwallPage> c = LiquidPage("C", {{"in C", {0, 0, 100, 100}}});
    MakeLiquidForm();
    form->Tabs()->setCurrentIndex(1);
    SettleLiquid();
    ASSERT_EQ(form->CurrentPage().get(), b.get());

    // B leaves index 1 and C moves up into it, so the selection stays at 1 while page and tiles
    // change. The tile's caption is checked as well, because both pages have one tile and the
    // count alone would not show the switch.
    Pages()->Remove(IBaseList::TItem(b.get()));
    SettleLiquid();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(form->CurrentPage().get(), c.get());
    EXPECT_EQ(form->Tabs()->currentIndex(), 1);
    ASSERT_EQ(form->ItemInfoCount(), 1);
    EXPECT_EQ(form->ItemInfo(0).Player()->Caption()->text().toStdString(), "in C");

    // C was the last tab, so index 1 no longer exists and the selection falls back to index 0.
    Pages()->Remove(IBaseList::TItem(c.get()));
    SettleLiquid();
    EXPECT_EQ(form->CurrentPage().get(), a.get());
    EXPECT_EQ(form->Tabs()->currentIndex(), 0);

    // With the last page gone there is no current page, and the tiles of the removed page must go
    // too.
    Pages()->Remove(IBaseList::TItem(a.get()));
    SettleLiquid();
    EXPECT_EQ(form->Tabs()->count(), 0);
    EXPECT_FALSE(form->CurrentPage());
    EXPECT_EQ(form->ItemInfoCount(), 0);
}

TEST_F(LiquidCartwallFormTest, RenamingAPageRenamesItsTab) {
    StartLiquidModule();
    LiquidPage("A", {});
    TRef<ILiquidCartwallPage> b = LiquidPage("B", {});
    MakeLiquidForm();
    // The name is set on the page, not on the tab, and the page is not the one shown, so the new
    // text can only arrive through the page's notice.
    b->SetName("Jingles");
    SettleLiquid();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "Jingles"}));
}

TEST_F(LiquidCartwallFormTest, AClickOnATabMakesItsPageCurrent) {
    StartLiquidModule();
    LiquidPage("A", {{"in A", {0, 0, 100, 100}}});
    // Two tiles here against one on page A, so the count of 2 after the click shows that the tiles
    // were exchanged along with the current page.
    TRef<ILiquidCartwallPage> b = LiquidPage("B", {{"in B", {0, 0, 100, 100}}, {"too", {0, 0, 9, 9}}});
    MakeLiquidForm();
    QTest::mouseClick(form->Tabs(), Qt::LeftButton, Qt::NoModifier, form->Tabs()->tabRect(1).center());
    SettleLiquid();
    EXPECT_EQ(form->CurrentPage().get(), b.get());
    EXPECT_EQ(form->ItemInfoCount(), 2);
}

TEST_F(LiquidCartwallFormTest, NewPageAddsThePageNumberedAfterTheOthers) {
    StartLiquidModule();
    LiquidPage("A", {});
    MakeLiquidForm();
    form->NewPageAction()->trigger();
    SettleLiquid();
    // One page exists, so the new one gets the number 2: the count of pages plus one, whatever the
    // others are called.
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "Page 2"}));
}

TEST_F(LiquidCartwallFormTest, RenamePageTakesTheNameEntered) {
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page = LiquidPage("A", {});
    MakeLiquidForm();
    // Queued before the action is triggered, since the input dialog keeps the trigger from
    // returning. The text is entered with blanks around it to show that they are trimmed from the
    // page's name.
    WhenIdle([] {
        if (auto* dialog = qobject_cast<QInputDialog*>(WaitForModal())) {
            dialog->setTextValue(QStringLiteral("  Jingles "));
            dialog->accept();
        } else {
            ADD_FAILURE() << "no input dialog showed";
        }
    });
    form->RenamePageAction()->trigger();
    SettleLiquid();
    EXPECT_EQ(page->GetName(), "Jingles");
    EXPECT_EQ(TabTexts(), std::vector<std::string>{"Jingles"});
}

// One way to answer the question: the button's number, which is looked up by the object name
// "Button" plus that number, and whether the page must then be gone.
struct TLiquidDeleteRow {
    const char* name;
    int button; // -1: the close box
    bool deleted;
};

class LiquidCartwallDeletePage : public LiquidCartwallFormFixture,
                                 public ::testing::WithParamInterface<TLiquidDeleteRow> {};

TEST_P(LiquidCartwallDeletePage, DeletesTheCurrentPageOnlyWhenTheAnswerIsYes) {
    const TLiquidDeleteRow& row = GetParam();
    StartLiquidModule();
    LiquidPage("A", {});
    LiquidPage("B", {});
    MakeLiquidForm();
    // B is selected so that the current page is not simply the first one; the question has to name
    // B, and only B may disappear.
    form->Tabs()->setCurrentIndex(1);
    SettleLiquid();
    std::string shown;
    // Runs while the trigger below waits in the question. The text is copied out before the dialog
    // is answered, because the dialog may not exist afterwards. Closing it without a button has to
    // count as a no.
    WhenIdle([&shown, &row] {
        auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal());
        if (!dialog) {
            ADD_FAILURE() << "no question showed";
            return;
        }
        shown = dialog->GetFormText();
        if (row.button < 0)
            dialog->close();
        else if (auto* button = dialog->findChild<QPushButton*>(QStringLiteral("Button%1").arg(row.button)))
            button->click();
    });
    form->DeletePageAction()->trigger();
    SettleLiquid();
    // Searched for within the text, so the form may show more around the question.
    EXPECT_NE(shown.find("Delete page \"B\"?"), std::string::npos) << shown;
    const std::vector<std::string> expected =
        row.deleted ? std::vector<std::string>{"A"} : std::vector<std::string>{"A", "B"};
    EXPECT_EQ(TabTexts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, LiquidCartwallDeletePage,
                         ::testing::Values(TLiquidDeleteRow{"Yes", 0, true}, TLiquidDeleteRow{"No", 1, false},
                                           TLiquidDeleteRow{"CloseBox", -1, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LiquidCartwallFormTest, TilesFollowThePageKeepingTheTilesOfItemsThatStay) {
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page =
        LiquidPage("A", {{"1", {0, 0, 100, 100}}, {"2", {100, 0, 100, 100}}, {"3", {200, 0, 100, 100}}});
    MakeLiquidForm();
    const std::vector<TLiquidCartPlayerForm*> before = TileWidgets();
    ASSERT_EQ(before.size(), 3u);

    TRef<ILiquidCartwallItemList> items = page->GetItems();
    {
        // The bracket makes the add and the move one change. AddItemFor puts the item at the end,
        // index 3, and Move(3, 1) brings it to second place: 1, new, 2, 3. The bracket has to
        // close before SettleLiquid, hence the block of its own.
        TUpdateBracket<ILiquidCartwallItemList> bracket(items.get());
        items->AddItemFor(Cart("new"));
        items->Move(3, 1);
    }
    SettleLiquid();
    const std::vector<TLiquidCartPlayerForm*> inserted = TileWidgets();
    ASSERT_EQ(inserted.size(), 4u);
    // Widget addresses are compared, not captions: an item that stays must keep the very widget it
    // had, even where its index changed from 1 to 2 or from 2 to 3.
    EXPECT_EQ(inserted[0], before[0]);
    EXPECT_EQ(inserted[2], before[1]);
    EXPECT_EQ(inserted[3], before[2]);
    EXPECT_EQ(std::count(before.begin(), before.end(), inserted[1]), 0);
    EXPECT_EQ(inserted[1]->Caption()->text().toStdString(), "new");

    // Index 2 now holds the item titled "2", so the widgets at 0, 1 and 3 remain in their order.
    items->Delete(2);
    SettleLiquid();
    EXPECT_EQ(TileWidgets(), (std::vector<TLiquidCartPlayerForm*>{inserted[0], inserted[1], inserted[3]}));
}

TEST_F(LiquidCartwallFormTest, RemoveTileInEditModeRemovesThatTileOnly) {
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page = LiquidPage("A", {{"1", {0, 0, 100, 100}}, {"2", {100, 0, 100, 100}}});
    MakeLiquidForm();
    const std::vector<TLiquidCartPlayerForm*> before = TileWidgets();
    // The tile is named by its item and not by its index. The item leaves the page first, and the
    // window then drops the widget; the other tile keeps its own.
    form->RemoveTile(form->ItemInfo(0).Item());
    SettleLiquid();
    EXPECT_EQ(page->GetItems()->GetCount(), 1);
    EXPECT_EQ(TileWidgets(), (std::vector<TLiquidCartPlayerForm*>{before[1]}));
}

// Drags delivered to the tile panel as the events a real drag and drop sends.
bool LiquidSendDrop(QWidget* panel, const QMimeData& data, QPoint pos) {
    const auto actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    // A real drag delivers no drop where the last move was refused, so the drop is not sent either
    // and the refusal is returned.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    return drop.isAccepted();
}

TEST_F(LiquidCartwallFormTest, ADroppedPlaylistAddsATileForItsFirstItemAtTheDropPoint) {
    StartLiquidModule();
    TRef<ILiquidCartwallPage> page = LiquidPage("A", {});
    MakeLiquidForm(500, 400);
    TRef<IPlaylist> dragged = factory->CreateTemporaryPlaylist();
    // This item is kept in a variable so that its address can be compared with the one the tile
    // holds in the end.
    TRef<IPlaylistItem> first = FileCart("First", "/music/first.wav");
    dragged->Add(IBaseList::TItem(first.get()));
    dragged->Add(IBaseList::TItem(FileCart("Second", "/music/second.wav").get()));
    TLiquidTestDragProvider provider(dragged);
    QMimeData data;
    provider.MarkDragData(data);

    ASSERT_TRUE(LiquidSendDrop(form->ItemsPanel(), data, QPoint(250, 200)));
    SettleLiquid();
    ASSERT_EQ(page->GetItems()->GetCount(), 1);
    TRef<ILiquidCartwallItem> tile = page->GetItems()->GetItem(0);
    // The drop point goes from pixels to page units, 250 * 1000 / 500 = 500 and 200 * 1000 / 400 =
    // 500, and becomes the tile's top left corner. The new tile gets 200 x 150 units, which the
    // geometry check below turns back into 100 x 60 pixels.
    EXPECT_EQ(TileBounds(*tile), QRect(500, 500, 200, 150));
    TRef<IPlaylistItem> held = tile->GetPlaylistItem();
    // The tile holds an item of its own with the same title and file, not the dragged one, so
    // later changes to the source list's item do not reach the tile through a shared object.
    EXPECT_NE(held.get(), first.get());
    EXPECT_EQ(held->GetTitle(), "First");
    ASSERT_TRUE(Supports<IFilePlaylistItem>(held));
    EXPECT_EQ(Supports<IFilePlaylistItem>(held)->GetFilename(), "/music/first.wav");
    ASSERT_EQ(form->ItemInfoCount(), 1);
    EXPECT_EQ(form->ItemInfo(0).Player()->geometry(), QRect(250, 200, 100, 60));
}

TEST_F(LiquidCartwallFormTest, DropsAreRefusedWithoutACurrentPageOrAPlaylist) {
    StartLiquidModule();
    MakeLiquidForm();
    TRef<IPlaylist> dragged = factory->CreateTemporaryPlaylist();
    dragged->Add(IBaseList::TItem(Cart("X").get()));
    TLiquidTestDragProvider provider(dragged);
    QMimeData data;
    provider.MarkDragData(data);
    // This case has to come first, while the module has no page at all; the playlist itself would
    // be acceptable.
    EXPECT_FALSE(LiquidSendDrop(form->ItemsPanel(), data, QPoint(10, 10))) << "no page";

    Pages()->AddPage("A");
    // Lets the window take up the new page, so the next two refusals are due to the data and not
    // to a lacking page.
    SettleLiquid();
    QMimeData foreign;
    foreign.setText("not ours");
    EXPECT_FALSE(LiquidSendDrop(form->ItemsPanel(), foreign, QPoint(10, 10))) << "no provider";
    TLiquidTestDragProvider empty(factory->CreateTemporaryPlaylist());
    QMimeData nothing;
    empty.MarkDragData(nothing);
    EXPECT_FALSE(LiquidSendDrop(form->ItemsPanel(), nothing, QPoint(10, 10))) << "empty playlist";
    // A refusal must also leave no trace, so the page is checked for tiles added on the way.
    EXPECT_EQ(Pages()->GetPage(0)->GetItems()->GetCount(), 0);
}

// The colour of the tile at a point inside its edge.
TColor LiquidTileColor(TLiquidCartPlayerForm& tile) {
    return QColorToColor(tile.grab().toImage().pixelColor(4, 4));
}

TEST_F(LiquidCartwallFormTest, AClickPlaysTheTileOnTheCartWallsOutputAndASecondClickStopsIt) {
    StartLiquidModule();
    const std::string file = folder.Path() + "/jingle.wav";
    // The file has to exist for the tile to play; the test with a missing file shows the other
    // outcome. The length of 60 seconds keeps the item from ending by itself before the second
    // click.
    WriteBytes(file, "audio");
    TRef<ILiquidCartwallPage> page = Pages()->AddPage("A");
    TRef<ILiquidCartwallItem> tile = page->GetItems()->AddItemFor(FileCart("Jingle", file, 60));
    MakeLiquidForm();
    TLiquidCartPlayerForm& player = *form->ItemInfo(0).Player();
    const TColor idle = LiquidTileColor(player);
    // If the idle colour equalled the playing colour, the colour checks below would prove nothing,
    // so the test stops here in that case.
    ASSERT_NE(idle, player.PlayingColor());

    QTest::mouseClick(&player, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    SettleLiquid();
    // The fixture assigns "Cartwall" to "TEST:2", which is pflDevice here. The other device must
    // get no call, which shows that the tile does not fall back to another output.
    ASSERT_EQ(pflDevice->CallCount(), 1u) << "one source on the device of \"Cartwall\"";
    EXPECT_EQ(pflDevice->Calls[0].Item.get(), tile->GetPlaylistItem().get());
    EXPECT_EQ(device->CallCount(), 0u);
    EXPECT_TRUE(tile->GetClickTarget()->GetIsPlaying());
    EXPECT_EQ(LiquidTileColor(player), player.PlayingColor());

    QTest::mouseClick(&player, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    SettleLiquid();
    EXPECT_FALSE(tile->GetClickTarget()->GetIsPlaying());
    auto* target = dynamic_cast<TLiquidCartwallPlayer*>(tile->GetClickTarget().get());
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->GetSourceControl()) << "the control is let go of";
    EXPECT_EQ(LiquidTileColor(player), idle);
    // Still one call: the second click stopped the running source and did not start another.
    EXPECT_EQ(pflDevice->CallCount(), 1u);
}

TEST_F(LiquidCartwallFormTest, TheEndOfTheItemLetsGoOfTheControl) {
    StartLiquidModule();
    const std::string file = folder.Path() + "/short.wav";
    WriteBytes(file, "audio");
    TRef<ILiquidCartwallItem> tile = Pages()->AddPage("A")->GetItems()->AddItemFor(FileCart("Short", file, 2));
    MakeLiquidForm();
    TLiquidCartPlayerForm& player = *form->ItemInfo(0).Player();
    player.Click();
    SettleLiquid();
    auto* target = dynamic_cast<TLiquidCartwallPlayer*>(tile->GetClickTarget().get());
    // The control must be held now, or finding none after the end would prove nothing.
    ASSERT_TRUE(target && target->GetSourceControl());
    // Moves the manual clock 3 seconds on, past the end of the 2 second item, without any real
    // waiting.
    Advance(3000);
    SettleLiquid();
    EXPECT_FALSE(target->GetSourceControl());
    EXPECT_NE(LiquidTileColor(player), player.PlayingColor());
}

TEST_F(LiquidCartwallFormTest, ATileWhoseFileIsMissingLogsTheErrorAndStaysIdle) {
    StartLiquidModule();
    // No file is written under this name, so starting the tile fails. The failure must end in the
    // log and not leave the click as an exception.
    TRef<ILiquidCartwallItem> tile = Pages()->AddPage("A")->GetItems()->AddItemFor(
        FileCart("Gone", folder.Path() + "/missing.wav"));
    MakeLiquidForm();
    TLiquidCartPlayerForm& player = *form->ItemInfo(0).Player();
    QTest::mouseClick(&player, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    SettleLiquid();
    bool logged = false;
    for (const auto& entry : instance->Logger().Entries())
        logged |= entry.category == lcError && entry.message.starts_with("Error playing Gone: ");
    EXPECT_TRUE(logged);
    EXPECT_FALSE(tile->GetClickTarget()->GetIsPlaying());
    EXPECT_NE(LiquidTileColor(player), player.PlayingColor());
}

TEST_F(LiquidCartwallFormTest, WithoutTheModuleTheViewRaisesModuleNotFound) {
    // An empty module list takes the place of a started module. The fixture's own form and module
    // stay unset, so its TearDown skips both.
    instance->SetModules(TRef<IModuleList>(MakeRef<TModuleList>().get()));
    try {
        std::unique_ptr<TLiquidCartwallForm> view(TLiquidCartwallForm::Create(nullptr, Inst()));
        // Reached only when Create does not throw; without it the test would pass although no
        // exception came. The unique_ptr frees a view made that way.
        ADD_FAILURE() << "the view was made";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Module not found");
    }
}

TEST_F(LiquidCartwallFormTest, ThreeTilesInEditModeForAPerson) {
    StartLiquidModule();
    LiquidPage("Jingles", {{"Station ID", {40, 60, 400, 250}},
                           {"Traffic bed", {500, 60, 300, 250}},
                           {"Weather", {200, 450, 500, 300}}});
    // A second, empty page gives the picture more than one tab; the first page stays current and
    // its tiles are the ones drawn.
    LiquidPage("Beds", {});
    MakeLiquidForm(500, 400);
    form->SetEditMode(true);
    SettleLiquid();
    const QImage picture = form->grab().toImage();
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/free_layout_cart_wall.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    // A handle's geometry counts from the tile panel, while the grab shows the whole window, so
    // the panel's position is added. For the first tile the centre lies near 120,74 on the panel:
    // (40 + 200) / 2 across and (60 + 125) * 2 / 5 down.
    EXPECT_EQ(picture.pixelColor(form->ItemInfo(0).Handle(8)->geometry().center() +
                                 form->ItemsPanel()->pos()),
              QColor(Qt::black));
}

} // namespace
} // namespace kestrova::test
