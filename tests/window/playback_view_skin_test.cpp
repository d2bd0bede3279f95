// The playlist view's looks: skin rules checked on grabbed pictures, the column layout keys, the
// rows' heights and the countdown overlay, and what one refresh repaints.

#include "playback_view_fixture.h"

#include "core/date_time.h"
#include "core/enum_names.h"
#include "gui/icons/png_store.h"
#include "gui/qt_colors.h"

#include <QHeaderView>

#include <QPaintEvent>

#include <filesystem>
#include <functional>

namespace kestrova::test {
namespace {

using PV = TPlaybackTreeView;


// Most tests here write skin or settings keys, create the view, grab its viewport and compare
// single pixels or cell geometry. Keys written before the first View call are in place when the
// view is set up; later changes go through Reskin, which makes the view load its skin again.
class PlaybackViewSkin : public PlaybackViewFixture {
protected:
    // The view's own focus frame is no row colour: the picture is taken without a current row.
    QImage Grab(PV& view) {
        // Grab changes the view: afterwards it has no focus and no current row. The events are
        // processed before the picture is taken, so that repaints still pending from this or from
        // earlier changes are in it.
        view.clearFocus();
        view.selectionModel()->clearCurrentIndex();
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage();
    }
    // The background of a row: the empty "End" cell, away from the grid line.
    static QColor Background(PV& view, const QImage& picture, TListNode* node) {
        // The sample lies 3 pixels inside the left edge at half height, clear of the lines at the
        // cell's right and bottom edges. The row has to be visible and the column shown, or the
        // point falls outside the cell.
        const QRect rect = view.visualRect(view.Model().IndexOf(node, PV::colEnd));
        return picture.pixelColor(rect.left() + 3, rect.center().y());
    }
    // How many pixels of the title cell are close to colour (text drawn in it).
    static int TextPixels(PV& view, const QImage& picture, TListNode* node, QColor colour) {
        // Clipping to the picture keeps pixelColor within range. A cell that is completely out of
        // view gives an empty rectangle, the loops do not run and the result is 0.
        const QRect rect = view.visualRect(view.Model().IndexOf(node, PV::colTitle))
                               .intersected(picture.rect());
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Smoothed text mixes its colour with the background, so each channel may differ
                // by up to 39. For the grey 0x80, which is 128, this accepts 89 to 167 and leaves
                // out a white background.
                if (std::abs(pixel.red() - colour.red()) < 40 &&
                    std::abs(pixel.green() - colour.green()) < 40 &&
                    std::abs(pixel.blue() - colour.blue()) < 40)
                    ++count;
            }
        return count;
    }
    // A skin key written while the program runs, then read again by the view.
    void Reskin(PV& view, const std::vector<std::pair<std::string, std::string>>& keys) {
        TRef<IConfiguration> config = instance->GetConfig();
        // Erasing the section first makes the given keys the complete "Playlist0" skin. Keys from
        // an earlier WriteSkin for that section are gone, so a test that still needs one must pass
        // it again.
        config->EraseSection("skin", "Playlist0");
        for (const auto& [key, value] : keys)
            config->WriteString("skin", "Playlist0", key, value);
        // The general section comes before the specific one, since the later section wins for a
        // key that both contain.
        view.LoadSkin({"Playlist", "Playlist0"});
    }
    // Returning the item allows it to be titled within the expression that adds it to a playlist.
    static TRef<IPlaylistItem> Titled(const TRef<IPlaylistItem>& item, const std::string& title) {
        item->SetTitle(title);
        return item;
    }
    void Play(int32_t player, int32_t item) {
        LoadInto(player, ItemAt(item));
        control->GetPlayer(player).DoStart();
        Settle();
    }
};

TEST_F(PlaybackViewSkin, PlayingAlternateAndUnknownRowColourKeys) {
    MakeWithItems(4);
    // "Foo" is no row state. Its key must be ignored without disturbing the valid key beside it,
    // which is why the other rows are expected to stay white and not turn red.
    WriteSkin("[Playlist0]\nPlayingRowColor=#00FF00\nFooRowColor=#FF0000\n");
    PV& view = View();
    Play(0, 2);
    QImage picture = Grab(view);
    EXPECT_EQ(Background(view, picture, Row(view, 2)), QColor(0, 255, 0));
    for (int row : {0, 1, 3})
        EXPECT_EQ(Background(view, picture, Row(view, row)), QColor(255, 255, 255)) << row;

    // Alternation counts from row 0, so rows 1 and 3 take the grey and row 0 keeps the default.
    // Row 2 is left out because it is still playing.
    Reskin(view, {{"AlternateRowColor", "#C0C0C0"}});
    picture = Grab(view);
    EXPECT_EQ(Background(view, picture, Row(view, 0)), QColor(255, 255, 255));
    EXPECT_EQ(Background(view, picture, Row(view, 1)), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(Background(view, picture, Row(view, 3)), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(PlaybackViewSkin, TheLaterSectionWinsForTheDefaultRowColour) {
    MakeWithItems(2);
    // Yellow stands in the general section and cyan in the specific one, so the sampled colour
    // tells directly which of them was applied.
    WriteSkin("[Playlist]\nRowColor=#FFFF00\n[Playlist0]\nRowColor=#00FFFF\n");
    PV& view = View();
    EXPECT_EQ(Background(view, Grab(view), Row(view, 0)), QColor(0, 255, 255));
}

TEST_F(PlaybackViewSkin, HistoryFontColourReplacesTheGreyOfPlayedRows) {
    MakeWithItems(2);
    // Played items must stay visible here, because a hidden history row has no title cell to count
    // pixels in.
    WriteGui("[Playlist0]\nHidePlayedItems=off\n");
    // The first letter picks the item: the title starting with L goes to item 0, the other one to
    // item 1. Both are long so that they yield well over the 20 pixels asked for below.
    for (const char* title : {"Long played title", "Another long title"})
        ItemAt(title[0] == 'L' ? 0 : 1)->SetTitle(title);
    PV& view = View();
    control->MoveToHistory(ItemAt(0));
    Settle();
    QImage picture = Grab(view);
    EXPECT_GT(TextPixels(view, picture, Row(view, 0), QColor(0x80, 0x80, 0x80)), 20);
    EXPECT_EQ(TextPixels(view, picture, Row(view, 0), QColor(0, 0, 255)), 0);
    Reskin(view, {{"HistoryFontColor", "#0000FF"}});
    picture = Grab(view);
    EXPECT_GT(TextPixels(view, picture, Row(view, 0), QColor(0, 0, 255)), 20);
    // The second row was not played, so finding no blue there shows that the key is limited to
    // history rows.
    EXPECT_EQ(TextPixels(view, picture, Row(view, 1), QColor(0, 0, 255)), 0);
}

TEST_F(PlaybackViewSkin, LevelOneTitleSizeAppliesInsideContainersOnly) {
    MakeWithItems(1);
    ItemAt(0)->SetItemType(pitMusic);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    TRef<IPlaylistItem> inner = Silence(5);
    inner->SetItemType(pitMusic);
    box->GetPlaylist()->Add(IBaseList::TItem(inner.get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    // The digit at the end of the keys is the nesting level. Both rows hold music items, so level
    // is what separates 30 points inside the container from 16 points at the top.
    WriteSkin("[Playlist0]\nMusicTitleFontSize1=30\nPlayingMusicTitleFontSize1=40\n");
    Settle();
    PV& view = View();
    TListNode* child = Row(view, 0, Row(view, 1));
    EXPECT_EQ(view.GetRowFont(*child, plfcTitle, false).font.pointSize(), 30);
    EXPECT_EQ(view.GetRowFont(*Row(view, 0), plfcTitle, false).font.pointSize(), 16);
    // The larger font must also reach the row's measurement, not just the font lookup, or the
    // child's title would be cut off.
    EXPECT_GT(RowRect(view, child).height(), RowRect(view, Row(view, 0)).height());
    // The playing rule one level down is kept but a row down there is never "playing".
    EXPECT_EQ(view.SkinRules().Rules(srkFontSize).size(), 2u);
    // Item 0 at the top level starts playing, and the child must keep 30 points instead of taking
    // the 40 of the playing rule.
    Play(0, 0);
    EXPECT_EQ(view.GetRowFont(*child, plfcTitle, false).font.pointSize(), 30);
}

TEST_F(PlaybackViewSkin, AColouredBreakKeepsItsColourOnlyWithFixedItemColours) {
    MakeWithItems(1);
    TRef<IPlaylistItem> pause(factory->CreateBreakPlaylistItem().get());
    // The item's colour holds red in its lowest byte, then green, then blue. 0x00FFFF is therefore
    // red 255, green 255, blue 0, the QColor(255, 255, 0) expected at the end.
    pause->SetColor(0x00FFFF); // yellow
    pause->SetColored(true);
    control->Add(IBaseList::TItem(pause.get()));
    WriteSkin("[Playlist0]\nBreakRowColor=#FF00FF\n");
    Settle();
    PV& view = View();
    // Without the option the skin's colour for breaks takes precedence, even though the item is
    // marked as coloured. Setting the option reverses this without loading the skin again.
    EXPECT_EQ(Background(view, Grab(view), Row(view, 1)), QColor(255, 0, 255));
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoFixedItemColors});
    EXPECT_EQ(Background(view, Grab(view), Row(view, 1)), QColor(255, 255, 0));
}

TEST_F(PlaybackViewSkin, UnderrunAndRegionRowsTakeTheirOwnStates) {
    MakeUnderrunAndRegionRows();
    PV& view = View();
    // The kinds are asserted before any colour is sampled, since the fixed row numbers 2 and 4
    // depend on how the fixture arranges its playlist.
    ASSERT_EQ(Row(view, 2)->kind, kNodeKindUnderrun);
    TListNode* region = Row(view, 0, Row(view, 4));
    ASSERT_EQ(region->kind, kNodeKindRegion);
    QImage picture = Grab(view);
    // Without skin keys the underrun row has a dark red of its own while the region row is plain
    // white, so the first keys to colour a region row are the ones set below.
    EXPECT_EQ(Background(view, picture, Row(view, 2)), QColor(0xC0, 0, 0));
    EXPECT_EQ(Background(view, picture, region), QColor(255, 255, 255));
    Reskin(view, {{"UnderrunRowColor", "#0000FF"}, {"RegionRowColor", "#00FF00"}});
    picture = Grab(view);
    EXPECT_EQ(Background(view, picture, Row(view, 2)), QColor(0, 0, 255));
    EXPECT_EQ(Background(view, picture, region), QColor(0, 255, 0));
}

TEST_F(PlaybackViewSkin, GridLinesAreDrawnUnlessTheSkinTurnsThemOff) {
    MakeWithItems(2);
    WriteSkin("[Playlist0]\nGridLineColor=#FF0000\nGridLineStyle=solid\n");
    PV& view = View();
    const QRect cell = view.visualRect(view.Model().IndexOf(Row(view, 0), PV::colEnd));
    QImage picture = Grab(view);
    // The horizontal line occupies the cell's lowest pixel row and the vertical one its rightmost
    // column. Sampling each at the middle of the other direction avoids the corner where both
    // would meet.
    EXPECT_EQ(picture.pixelColor(cell.center().x(), cell.bottom()), QColor(255, 0, 0));
    EXPECT_NE(picture.pixelColor(cell.right(), cell.center().y()), QColor(255, 0, 0));
    // Colour and style are repeated because Reskin empties the section. The two switches then swap
    // the picture: the bottom edge turns white and the right edge turns red.
    Reskin(view, {{"GridLineColor", "#FF0000"}, {"GridLines", "off"}, {"VertGridLines", "on"},
                  {"GridLineStyle", "solid"}});
    picture = Grab(view);
    EXPECT_EQ(picture.pixelColor(cell.center().x(), cell.bottom()), QColor(255, 255, 255));
    EXPECT_EQ(picture.pixelColor(cell.right(), cell.center().y()), QColor(255, 0, 0));
}

TEST_F(PlaybackViewSkin, ColumnWidthsHideAndOrderColumns) {
    MakeWithItems(2);
    // The widths go by column number: "*" stretches colTime, the 0 hides colTitle despite the
    // spaces around it, and 80 goes to colDuration. The order "5,0" places colLink first and
    // colTime second, and the 4 hides colEnd although its width is 40.
    WriteSkin("[Playlist0]\nColWidths=*, 0 ,80,40,40,40,99,99\nColumnOrder=5,0\n"
              "HideColumns=4,9\n");
    PV& view = View();
    EXPECT_TRUE(view.ColumnWidthsFixed());
    EXPECT_EQ(view.header()->sectionResizeMode(PV::colTime), QHeaderView::Stretch);
    EXPECT_TRUE(view.isColumnHidden(PV::colTitle));
    EXPECT_EQ(view.columnWidth(PV::colDuration), 80);
    EXPECT_TRUE(view.isColumnHidden(PV::colEnd));
    EXPECT_EQ(view.header()->visualIndex(PV::colLink), 0);
    EXPECT_EQ(view.header()->visualIndex(PV::colTime), 1);
    const int time = view.columnWidth(PV::colTime);
    // Leaving the extended layout would be a reason to compute the widths anew; widths given by
    // the skin must come through it unchanged.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExtended});
    EXPECT_EQ(view.columnWidth(PV::colTime), time) << "fixed widths are not computed again";
}

TEST_F(PlaybackViewSkin, RowHeightsForOneAndTwoLinesAndAProgressBar) {
    MakeWithItems(3);
    PV& view = View();
    TListNode* row = Row(view, 0);
    // The expected heights are built from the metrics of the fonts in use, so the test does not
    // depend on which fonts the machine has.
    const int title = QFontMetrics(view.GetRowFont(*row, plfcTitle, false).font).height();
    const int artist = QFontMetrics(view.GetRowFont(*row, plfcArtist, false).font).height();
    EXPECT_EQ(RowRect(view, row).height(), title + artist + 10);
    Play(0, 0);
    // The playing row gains 28 + 4 pixels for its progress bar. With font heights of 24 and 18,
    // for example, it grows from 24 + 18 + 10 = 52 to 84 and returns to 52 when the bar is
    // switched off.
    EXPECT_EQ(RowRect(view, row).height(), title + artist + 10 + 28 + 4);
    view.SetProgressBarOptions(view.ProgressBarOptions() - TProgressBarOptions{pboEnabled});
    QCoreApplication::processEvents();
    EXPECT_EQ(RowRect(view, row).height(), title + artist + 10);
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExtended});
    QCoreApplication::processEvents();
    // In the one-line layout title and artist share a line, so the taller font decides: with 24
    // and 18 the height is 24 + 8 = 32. Row 1 is measured because it is not playing.
    EXPECT_EQ(RowRect(view, Row(view, 1)).height(), std::max(title, artist) + 8);
}

TEST_F(PlaybackViewSkin, TheRampOverlayEndsTenPixelsFromTheLowerRightCorner) {
    MakeWithItems(3);
    ItemAt(0)->SetCuePosition(ptRamp1, 20);
    WriteSkin("[Playlist0]\nOverlayPosition=SE\nOverlayPaddingX=10\nOverlayPaddingY=10\n");
    PV& view = View();
    Play(0, 0);
    view.UpdateOverlay();
    EXPECT_EQ(view.OverlayText(), "20");
    const QImage picture = Grab(view);
    const QRectF box = view.OverlayRect();
    const QSize area = view.viewport()->size();
    // The padding is measured from the viewport's edges, so the box must end 10 pixels before the
    // right and the lower one. One pixel of tolerance covers fractional text sizes.
    EXPECT_NEAR(box.right(), area.width() - 10, 1.0);
    EXPECT_NEAR(box.bottom(), area.height() - 10, 1.0);
    // The red text lies inside that box, reaching close to its lower right part.
    int right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    // Glyphs need not fill their box to the edge, and their blended border pixels miss the red
    // threshold, hence the wider tolerance of 3 pixels.
    EXPECT_NEAR(right, area.width() - 10, 3);
    EXPECT_NEAR(bottom, area.height() - 10, 3);

    // Steps are in milliseconds. After 12 seconds 20 - 12 = 8 remain; 9 more make 21, which is
    // past the ramp at 20.
    Step(12000);
    view.UpdateOverlay();
    EXPECT_EQ(view.OverlayText(), "8");
    Step(9000);
    view.UpdateOverlay();
    EXPECT_EQ(view.OverlayText(), "") << "the ramp has passed: its countdown is gone";
    EXPECT_TRUE(view.OverlayRect().isNull());

    // A player at its end adds "EOF" with the option, before the next player's countdown.
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoEOFWarningOverlay});
    ItemAt(2)->SetCuePosition(ptRamp1, 20);
    Play(1, 2);
    Step(10000);
    // Player 0 has run 12 + 9 + 10 = 31 seconds by now. The assertion makes sure it has reached
    // its end, since the text below depends on that state. Player 1 has played 10 of its 20
    // seconds of ramp.
    ASSERT_EQ(control->GetPlayer(0).GetState(), psEOF);
    view.UpdateOverlay();
    EXPECT_EQ(view.OverlayText(), "EOF / 10");
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoEOFWarningOverlay});
    view.UpdateOverlay();
    EXPECT_EQ(view.OverlayText(), "10");
}

TEST_F(PlaybackViewSkin, OneRefreshRepaintsOnlyThePlayingRowsLiveCells) {
    MakeWithItems(4);
    ItemAt(1)->SetCuePosition(ptRamp1, 100);
    // The overlay draws across the rows, so it is switched off to keep its area out of the
    // recorded region.
    WriteGui("[Playlist0]\nRampOverlay=off\n");
    PV& view = View();
    Play(0, 1);
    // The first refresh and the event run use up the repaints left over from loading and starting,
    // so the recorder sees those of the second refresh alone.
    view.UpdateOverlay();
    QCoreApplication::processEvents();
    TPlaybackPaintRecorder paints(view.viewport());
    view.UpdateOverlay();
    QCoreApplication::processEvents();
    TListNode* row = Row(view, 1);
    QRegion cells;
    for (int column : {PV::colTitle, PV::colDuration, PV::colRamp})
        cells += view.visualRect(view.Model().IndexOf(row, column));
    ASSERT_FALSE(paints.painted.isEmpty());
    EXPECT_TRUE(cells.contains(paints.painted.boundingRect().center()));
    // Nothing may remain once the three cells are taken away, which rules out a repaint of the
    // whole row or view. The loop after it checks the opposite direction, that each of the three
    // cells was touched.
    EXPECT_EQ(paints.painted.subtracted(cells), QRegion());
    for (int column : {PV::colTitle, PV::colDuration, PV::colRamp})
        EXPECT_TRUE(paints.painted.intersects(view.visualRect(view.Model().IndexOf(row, column))))
            << column;
}

TEST_F(PlaybackViewSkin, EveryPictureOfTheViewLoadsAtTheRowsIconSize) {
    MakeWithItems(1);
    PV& view = View();
    const int size = PlaybackNodeOf(*Row(view, 0)).iconSize;
    ASSERT_GT(size, 0);
    std::vector<std::string> names = {"timing_normal",   "timing_hard",       "timing_soft",
                                      "timing_backtimed", "timing_excluded",  "timing_warning",
                                      "icon_history",    "icon_error",        "prebuffer_error",
                                      "prebuffer_running", "prebuffer_ok",    "icon_linked",
                                      "icon_endofchain", "icon_notlinked"};
    for (size_t type = 0; type < EnumCount<TPlaylistItemType>(); ++type)
        names.push_back("itemtype_" + std::string(TEnumTable<TPlaylistItemType>::Names[type]));
    // The 14 names listed above leave 30 for the item types. A type added to the enumeration
    // changes this count, a reminder that it needs a picture of its own.
    ASSERT_EQ(names.size(), 44u);
    for (const std::string& name : names) {
        const QImage& image = GetImage(name, size, false, false);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.height(), size) << name;
    }
    // The image role delivers the picture's name, not the picture, so the cell can be compared
    // with the names loaded above.
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colTitle, PV::kImageRole),
              "itemtype_" + GetEnumNameWithoutPrefix(ItemAt(0)->GetItemType()));
}

TEST_F(PlaybackViewSkin, ALookAtEightRows) {
    Make("[Playlist0]\nPrebufferCount=0\nLiveBacktiming=on\n");
    AddItems(6);
    ItemAt(1)->SetCuePosition(ptRamp1, 25);
    ItemAt(1)->SetTitle("On air with a ramp");
    ItemAt(1)->SetItemType(pitMusic);
    ItemAt(2)->SetTitle("Next up");
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    box->GetPlaylist()->Add(IBaseList::TItem(Titled(Silence(20), "Inside the container").get()));
    // The container takes index 4 and moves the items behind it by one, so the item fixed and
    // titled as number 5 below is the one added fifth.
    control->Insert(4, IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    FixAt(5, 8, 4, 0);
    ItemAt(5)->SetTitle("Hard fixed at 08:04");
    Settle();
    PV& view = View(800, 600);
    // A played item keeps its place in the playlist, so the indexes 1 and 2 used next still mean
    // the items titled above.
    control->MoveToHistory(ItemAt(0));
    Play(0, 1);
    LoadInto(1, ItemAt(2));
    Step(5000);
    view.UpdateOverlay();
    ASSERT_FALSE(view.OverlayText().empty());
    int shown = 0;
    // The lambda calls itself for the children, which is why it is held in a std::function. It
    // descends regardless of whether the parent is hidden, so children of a hidden row would count
    // as well.
    std::function<void(TListNode*)> count = [&](TListNode* parent) {
        for (auto& child : parent->children) {
            if (!view.isRowHidden(child->row, view.Model().IndexOf(parent)))
                ++shown;
            count(child.get());
        }
    };
    count(view.Model().Root());
    EXPECT_EQ(shown, 8) << "the played row is hidden";
    // Just the start of each state text is compared, so whatever follows the word may vary.
    EXPECT_EQ(CellText(view, Row(view, 1), PV::colTime, PV::kStateTextRole).substr(0, 6), "ON AIR");
    EXPECT_EQ(CellText(view, Row(view, 2), PV::colTime, PV::kStateTextRole).substr(0, 4), "NEXT");
    // This grab covers the viewport and also clears the current row, which keeps the focus frame
    // out of the saved file. The file itself comes from view.grab(), which includes the header.
    const QImage picture = Grab(view);
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/playlist_view.png";
    ASSERT_TRUE(view.grab().save(QString::fromStdString(file)));
    EXPECT_FALSE(picture.isNull());
}

} // namespace
} // namespace kestrova::test
