// The layout designer beside the layout main window: its list, the handles and their drags, the
// fields, and saving, discarding, exporting, importing and deleting the layout.

#include "layout_fixture.h"
#include "shell/browser_host/base_browser_host.h"
#include "window/cart_wall_form.h"
#include "window/playback_form.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QSpinBox>
#include <QToolBar>

namespace kestrova::test {
namespace {

// The tests write a layout, run the main window with its designer and work on it through handle
// drags, key presses and the button handlers, then compare the parts' geometry, the designer's
// fields and the layout file. Answers to dialogs are queued in modals before the window runs and
// are used in that order, so a test must queue as many as its steps will ask for. What has to
// outlast the window is checked after RunLayoutWindow returns or after RestartInstance.
class LayoutDesignerTest : public LayoutWindowFixture {
protected:
    // The standard screen with the playlist window at (100, 50), 200 x 100.
    void PlacedScreen() {
        // StandardScreen alone leaves no layout file, which the saving tests build on. The section
        // added here creates one that names the playlist window only; the other parts have no
        // section in it.
        StandardScreen();
        LayoutSection("Playlist0", 100, 50, 200, 100);
    }
};

std::vector<std::string> DesignerListOf(TLayoutDesignerForm& designer) {
    std::vector<std::string> names;
    for (int i = 0; i < designer.lbObjects->count(); ++i)
        names.push_back(designer.lbObjects->item(i)->text().toStdString());
    return names;
}

// A name that is not in the list gives the number of rows, one past the last, and not -1. Callers
// pass names that are listed.
int DesignerRowOf(TLayoutDesignerForm& designer, const std::string& name) {
    const auto names = DesignerListOf(designer);
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The order is that of QRect's constructor: left, top, width, height. The fields belong to the
// selected part, so select one before reading them.
std::array<int, 4> DesignerFieldsOf(TLayoutDesignerForm& designer) {
    return {designer.edLeft->value(), designer.edTop->value(), designer.edWidth->value(),
            designer.edHeight->value()};
}

// The handles' top-left corners expected around a part.
std::vector<QPoint> DesignerHandleCorners(QRect part) {
    // The handles run clockwise from the top left corner, 0 to 7, and 8 is the move handle in the
    // middle. The small ones are 5 pixels wide and start 2 before their point; the move handle is
    // 8 wide and starts 4 before the centre. Around (100, 50, 200, 100) handle 4 stands at (298,
    // 148) and handle 8 at (196, 96). Halves are rounded down: a height of 109 puts handle 3 at 50
    // + 54 - 2 = 102.
    const int l = part.x(), t = part.y(), w = part.width(), h = part.height();
    return {{l - 2, t - 2},         {l + w / 2 - 2, t - 2}, {l + w - 2, t - 2},
            {l + w - 2, t + h / 2 - 2}, {l + w - 2, t + h - 2}, {l + w / 2 - 2, t + h - 2},
            {l - 2, t + h - 2},     {l - 2, t + h / 2 - 2}, {l + w / 2 - 4, t + h / 2 - 4}};
}

// Works only as long as kHandleCount is not above the nine corners listed by
// DesignerHandleCorners.
void ExpectHandlesAround(TControlPosition& position, QRect part) {
    const std::vector<QPoint> corners = DesignerHandleCorners(part);
    for (int i = 0; i < TControlPosition::kHandleCount; ++i) {
        SCOPED_TRACE("handle " + std::to_string(i));
        EXPECT_EQ(position.Handle(i)->pos(), corners[i]);
    }
}

TEST_F(LayoutDesignerTest, TheListIsSortedByNameWhateverThePlacementOrder) {
    PlacedScreen();
    RunLayoutWindow(true, [](TLayoutMainForm& form) {
        ASSERT_TRUE(form.DesignerMode());
        ASSERT_TRUE(form.Designer());
        EXPECT_TRUE(form.Designer()->isVisible());
        EXPECT_EQ(DesignerListOf(*form.Designer()),
                  (std::vector<std::string>{"Browser", "Cartwall", "Player0_0", "Player0_1", "Playlist0",
                                            "ProgressBar", "ScreenObject0", "Toolbar"}));
        // Position uses the same index as the list's rows. The other tests rely on this when they
        // look up a row by name and pass it to Select.
        for (int i = 0; i < form.Designer()->Count(); ++i)
            EXPECT_EQ(form.Designer()->Position(i).Name(), DesignerListOf(*form.Designer())[i]);
        // Opening the designer and placing the parts is no change, so closing at once has nothing
        // to save.
        EXPECT_FALSE(form.Designer()->Modified());
    });
}

TEST_F(LayoutDesignerTest, ACartWallWithItsOwnWindowIsPlacedButNotListed) {
    PlacedScreen();
    Config("gui", "[Cartwall]\nOwnWindow=on");
    LayoutSection("Cartwall", 30, 40, 500, 300);
    RunLayoutWindow(true, [](TLayoutMainForm& form) {
        Settle();
        ASSERT_TRUE(form.CartWall());
        EXPECT_TRUE(form.CartWallOwnWindow());
        EXPECT_EQ(form.CartWall()->size(), QSize(500, 300));
        EXPECT_FALSE(form.Designer()->Find("Cartwall"));
        // One less than the eight parts of the sorted list above, as the cart wall is left out.
        // Its layout section still applies: the window takes its size from it.
        EXPECT_EQ(form.Designer()->Count(), 7);
    });
}

TEST_F(LayoutDesignerTest, HandlesStandAroundThePartAndTurnRedWhenItIsSelected) {
    PlacedScreen();
    // A screen as an operator places it; no handle of the other parts covers the playlist's.
    LayoutSection("Toolbar", 0, 0, 640, 40);
    LayoutSection("Browser", 320, 50, 300, 300);
    LayoutSection("ScreenObject0", 640, 50, 150, 60);
    // The players start 20 pixels below the playlist's lower edge at 150, so their upper handles
    // at 168 stay clear of the playlist's lower ones at 148. The pixel probes below need this
    // distance.
    LayoutSection("Player0_0", 100, 170, 100, 80);
    LayoutSection("Player0_1", 200, 170, 100, 80);
    LayoutSection("Cartwall", 100, 270, 520, 180);
    LayoutSection("ProgressBar", 100, 460, 520, 24);
    RunLayoutWindow(true, [](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        TControlPosition* playlist = designer.Find("Playlist0");
        ASSERT_TRUE(playlist);
        EXPECT_EQ(playlist->Control(), form.PlaylistWindow(0));
        ExpectHandlesAround(*playlist, QRect(100, 50, 200, 100));
        // The corners are written out as numbers beside the helper's check, so a mistake in the
        // helper's formula cannot hide one in the handles.
        const QPoint expected[9] = {{98, 48},  {198, 48}, {298, 48}, {298, 98}, {298, 148},
                                    {198, 148}, {98, 148}, {98, 98},  {196, 96}};
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE("handle " + std::to_string(i));
            EXPECT_EQ(playlist->Handle(i)->pos(), expected[i]);
            EXPECT_EQ(playlist->Handle(i)->size(), i == 8 ? QSize(8, 8) : QSize(5, 5));
            EXPECT_TRUE(playlist->Handle(i)->isVisible());
        }
        // In handle order. Opposite handles share a shape: 0 and 4 lie on one diagonal, 2 and 6 on
        // the other, 1 and 5 size the height, 3 and 7 the width.
        const Qt::CursorShape cursors[9] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                            Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeAllCursor};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(playlist->Handle(i)->cursor().shape(), cursors[i]) << "handle " << i;

        designer.Select(DesignerRowOf(designer, "Playlist0"));
        Settle();
        EXPECT_EQ(DesignerFieldsOf(designer), (std::array<int, 4>{100, 50, 200, 100}));
        // Pixel probes at handle centres: the selected part's red, another part's black.
        const QImage shown = form.ClientArea()->grab().toImage();
        // An offset of 2 is the middle of a 5 pixel handle, so handle 0 at (98, 48) is probed at
        // (100, 50), the part's own corner. The move handle is left to the next check, because its
        // middle lies 4 pixels in.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(QColor(shown.pixel(expected[i] + QPoint(2, 2))), QColor(Qt::red)) << "handle " << i;
        EXPECT_EQ(QColor(shown.pixel(QPoint(200, 100))), QColor(Qt::red)) << "the move handle";
        TControlPosition* toolbar = designer.Find("Toolbar");
        ASSERT_TRUE(toolbar);
        // The toolbar's right and lower right handles, at (638, 18) and (638, 38). Black here
        // shows that the red belongs to the selected part and not to all handles.
        EXPECT_EQ(QColor(shown.pixel(toolbar->Handle(3)->pos() + QPoint(2, 2))), QColor(Qt::black));
        EXPECT_EQ(QColor(shown.pixel(toolbar->Handle(4)->pos() + QPoint(2, 2))), QColor(Qt::black));

        // Selecting another part turns the first one's handles black again.
        designer.Select(DesignerRowOf(designer, "Toolbar"));
        const QImage after = form.ClientArea()->grab().toImage();
        // The centre of the playlist's handle 0, which was red before the selection changed.
        EXPECT_EQ(QColor(after.pixel(QPoint(100, 50))), QColor(Qt::black));
        EXPECT_EQ(QColor(after.pixel(toolbar->Handle(4)->pos() + QPoint(2, 2))), QColor(Qt::red));
        EXPECT_EQ(DesignerFieldsOf(designer), (std::array<int, 4>{0, 0, 640, 40}));

        // The screenshot: the designer window beside the screen, a part selected.
        designer.Select(DesignerRowOf(designer, "Playlist0"));
        Settle();
        const QPixmap screen = form.grab();
        const QPixmap tool = designer.grab();
        QImage both(screen.width() + tool.width() + 8, std::max(screen.height(), tool.height()),
                    QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the gap of 8 pixels and the space below the lower
        // window are not painted over.
        both.fill(Qt::darkGray);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is saved.
            QPainter painter(&both);
            painter.drawPixmap(0, 0, screen);
            painter.drawPixmap(screen.width() + 8, 0, tool);
        }
        // QImage::save creates no folders and would return false without this one.
        std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
        EXPECT_TRUE(both.save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/layout_designer.png")));
    });
}

// The expected rectangle is counted from the playlist's place in the layout file, (100, 50, 200,
// 100), and not from the case before.
struct TLayoutDragCase {
    int handle;
    QPoint movement;
    QRect after;
};

TEST_F(LayoutDesignerTest, DraggingAHandleMovesOrSizesThePartAndTheHandlesFollow) {
    PlacedScreen();
    // A sizing handle moves its own edges and leaves the opposite ones. Handle 0 by (-10, -10)
    // gives left 90, top 40 and size 210 x 110, with the lower right corner still at (300, 150).
    // An edge handle takes one direction only: handle 5 by (7, 9) adds 9 to the height and ignores
    // the 7. Handle 8 changes the place and keeps the size.
    const TLayoutDragCase cases[] = {
        {4, {30, 20}, {100, 50, 230, 120}},
        {0, {-10, -10}, {90, 40, 210, 110}},
        {7, {50, 0}, {150, 50, 150, 100}},
        {8, {15, 5}, {115, 55, 200, 100}},
        {1, {0, 20}, {100, 70, 200, 80}},
        {2, {10, -5}, {100, 45, 210, 105}},
        {3, {-40, 0}, {100, 50, 160, 100}},
        {5, {7, 9}, {100, 50, 200, 109}},
        {6, {-20, 10}, {80, 50, 220, 110}},
    };
    // One answer per case, for the question that discarding asks at the start of each round. It is
    // asked in the first round too, although nothing has changed by then.
    for (size_t i = 0; i < std::size(cases); ++i)
        modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        TControlPosition& playlist = *designer.Find("Playlist0");
        for (const TLayoutDragCase& drag : cases) {
            SCOPED_TRACE("handle " + std::to_string(drag.handle));
            // From the layout file's place each time.
            designer.btnDiscardClick();
            // Both checks stop the test, because a wrong starting place would make the results of
            // the drag meaningless.
            ASSERT_EQ(form.PlaylistWindow(0)->geometry(), QRect(100, 50, 200, 100));
            ASSERT_FALSE(designer.Modified());
            DragHandle(*playlist.Handle(drag.handle), drag.movement);
            EXPECT_EQ(form.PlaylistWindow(0)->geometry(), drag.after);
            ExpectHandlesAround(playlist, drag.after);
            // Nothing has called Select in this test, so the row can only come from the drag.
            EXPECT_EQ(designer.SelectedIndex(), DesignerRowOf(designer, "Playlist0")) << "the drag selects";
            EXPECT_EQ(DesignerFieldsOf(designer),
                      (std::array<int, 4>{drag.after.x(), drag.after.y(), drag.after.width(),
                                          drag.after.height()}));
            EXPECT_TRUE(designer.Modified());
            EXPECT_FALSE(playlist.Dragging());
        }
    });
    EXPECT_TRUE(modals.AllUsed());
}

TEST_F(LayoutDesignerTest, EnterTakesAnIntegerOnlyAndAStepAppliesAtOnce) {
    PlacedScreen();
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        designer.Select(DesignerRowOf(designer, "Playlist0"));
        QWidget& playlist = *form.PlaylistWindow(0);
        designer.edLeft->setFocus();
        // With the old value selected, the typed keys replace it instead of being added to it.
        designer.edLeft->selectAll();
        QTest::keyClicks(designer.edLeft, "abc");
        QTest::keyClick(designer.edLeft, Qt::Key_Return);
        EXPECT_EQ(playlist.geometry(), QRect(100, 50, 200, 100));
        // Text that is no integer, whatever reached the field.
        auto* edit = designer.edLeft->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->setText(QStringLiteral("abc"));
        QTest::keyClick(designer.edLeft, Qt::Key_Return);
        EXPECT_EQ(playlist.geometry(), QRect(100, 50, 200, 100));
        EXPECT_FALSE(designer.Modified());

        designer.edLeft->selectAll();
        QTest::keyClicks(designer.edLeft, "150");
        EXPECT_EQ(playlist.x(), 100) << "typing alone changes nothing";
        QTest::keyClick(designer.edLeft, Qt::Key_Return);
        EXPECT_EQ(playlist.geometry(), QRect(150, 50, 200, 100));
        EXPECT_TRUE(designer.Modified());
        ExpectHandlesAround(*designer.Find("Playlist0"), QRect(150, 50, 200, 100));

        // An arrow key steps by one and moves the part without Return: the height goes from 100 to
        // 101, and the top from 50 to 49 below.
        QTest::keyClick(designer.edHeight, Qt::Key_Up);
        EXPECT_EQ(playlist.geometry(), QRect(150, 50, 200, 101));
        QTest::keyClick(designer.edTop, Qt::Key_Down);
        EXPECT_EQ(playlist.geometry(), QRect(150, 49, 200, 101));
    });
}

TEST_F(LayoutDesignerTest, SaveWritesFourKeysPerSectionOnOkAndNothingOnCancel) {
    // The file is read back with an outside program, so the check does not depend on the program's
    // own ini reader.
    KESTROVA_REQUIRE_TOOL("crudini");
    StandardScreen();
    // The answers in order of use: button 1 cancels the first save, button 0 confirms the second.
    modals.Add(PressButton(1));
    modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        DragHandle(*designer.Find("Playlist0")->Handle(8), {7, 3});
        designer.btnSaveClick();
        // This relies on StandardScreen without PlacedScreen; with a layout section the file would
        // exist from the start.
        EXPECT_FALSE(std::filesystem::exists(LayoutFile())) << "Cancel writes nothing";
        EXPECT_TRUE(designer.Modified());
        designer.btnSaveClick();
        EXPECT_FALSE(designer.Modified());
        ASSERT_TRUE(std::filesystem::exists(LayoutFile()));
        const std::vector<std::string> sections = CrudiniSections(LayoutFile());
        // One section for each listed part, moved or not: only the playlist was dragged, but all
        // eight are written.
        EXPECT_EQ(sections.size(), 8u);
        for (int i = 0; i < designer.Count(); ++i) {
            const TControlPosition& entry = designer.Position(i);
            SCOPED_TRACE(entry.Name());
            const QRect bounds = entry.Control()->geometry();
            EXPECT_EQ(CrudiniGet(LayoutFile(), entry.Name(), "Left"), std::to_string(bounds.x()));
            EXPECT_EQ(CrudiniGet(LayoutFile(), entry.Name(), "Top"), std::to_string(bounds.y()));
            EXPECT_EQ(CrudiniGet(LayoutFile(), entry.Name(), "Width"), std::to_string(bounds.width()));
            EXPECT_EQ(CrudiniGet(LayoutFile(), entry.Name(), "Height"), std::to_string(bounds.height()));
        }
        // The playlist stands at (80, 80) before the drag by (7, 3). The fixed numbers show that
        // the new place was saved, which the comparison with the widgets alone would not tell.
        EXPECT_EQ(CrudiniGet(LayoutFile(), "Playlist0", "Left"), "87");
        EXPECT_EQ(CrudiniGet(LayoutFile(), "Playlist0", "Top"), "83");
    });
    ASSERT_EQ(modals.Texts().size(), 2u);
    EXPECT_EQ(modals.Texts()[0], "Do you want to save the layout into layout.ini?");
}

TEST_F(LayoutDesignerTest, TheSavedLayoutReopensIdentically) {
    StandardScreen();
    std::map<std::string, QRect> saved;
    modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        int step = 0;
        for (int i = 0; i < designer.Count(); ++i, ++step)
            DragHandle(*designer.Position(i).Handle(step % 2 == 0 ? 4 : 8), {11 + step, 3 * step});
        // Recorded in a second pass, once all drags are done, so that it is the state the save
        // will write.
        for (int i = 0; i < designer.Count(); ++i)
            saved[designer.Position(i).Name()] = designer.Position(i).Control()->geometry();
        designer.btnSaveClick();
    });
    // A new instance has to take the places from the file, not from what the first one still held
    // in memory.
    RestartInstance();
    RunLayoutWindow(false, [&](TLayoutMainForm& form) {
        Settle();
        // This run has no designer, so the parts are reached through the main window.
        const std::map<std::string, QWidget*> parts = {
            {"Browser", form.BrowserHost()}, {"Toolbar", form.ToolBar()},
            {"Playlist0", form.PlaylistWindow(0)}, {"Cartwall", form.CartWall()}};
        for (const auto& [name, widget] : parts)
            EXPECT_EQ(widget->geometry(), saved.at(name)) << name;
    });
}

TEST_F(LayoutDesignerTest, DiscardPutsBackTheFileAndLeavesAPartWithoutSectionWhereItIs) {
    PlacedScreen();
    // The first discard is answered with No, the second with Yes.
    modals.Add(PressButton(1));
    modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        DragHandle(*designer.Find("Playlist0")->Handle(8), {30, 40});
        DragHandle(*designer.Find("Toolbar")->Handle(4), {25, 15});
        const QRect toolbar = form.ToolBar()->geometry();
        // Handle 4 sizes the toolbar from 200 x 100 by (25, 15) and leaves its corner at (40, 40).
        EXPECT_EQ(toolbar, QRect(40, 40, 225, 115));
        designer.btnDiscardClick();
        EXPECT_EQ(form.PlaylistWindow(0)->geometry(), QRect(130, 90, 200, 100)) << "No keeps the changes";
        EXPECT_TRUE(designer.Modified());
        designer.btnDiscardClick();
        EXPECT_EQ(form.PlaylistWindow(0)->geometry(), QRect(100, 50, 200, 100));
        ExpectHandlesAround(*designer.Find("Playlist0"), QRect(100, 50, 200, 100));
        // The file has no toolbar section, so there is nothing to put back and the new size stays.
        // The layout counts as unmodified all the same.
        EXPECT_EQ(form.ToolBar()->geometry(), toolbar);
        EXPECT_FALSE(designer.Modified());
    });
    ASSERT_FALSE(modals.Texts().empty());
    EXPECT_EQ(modals.Texts()[0], "Do you want discard the layout and load the current layout.ini file?");
}

TEST_F(LayoutDesignerTest, ExportWritesEverySectionAndImportMovesTheKnownPartsOnly) {
    KESTROVA_REQUIRE_TOOL("crudini");
    PlacedScreen();
    const std::string exported = folder.File("exported.ini");
    const std::string imported = folder.File("imported.ini");
    // The first section names a part of the screen, the second does not and must be passed over
    // without harm to the rest.
    WriteBytes(imported, "[Playlist0]\nLeft=300\nTop=200\nWidth=150\nHeight=90\n"
                         "[Elsewhere]\nLeft=1\nTop=2\nWidth=3\nHeight=4\n");
    // The file dialogs are answered in the order of the clicks below: export first, then import.
    modals.Add(ChooseLayoutFile(exported));
    modals.Add(ChooseLayoutFile(imported));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        designer.btnExportClick();
        ASSERT_TRUE(std::filesystem::exists(exported));
        // Eight sections, although the layout file holds only the playlist's: the export takes the
        // parts as they stand on the screen.
        EXPECT_EQ(CrudiniSections(exported).size(), 8u);
        for (int i = 0; i < designer.Count(); ++i) {
            const TControlPosition& entry = designer.Position(i);
            const QRect bounds = entry.Control()->geometry();
            EXPECT_EQ(CrudiniGet(exported, entry.Name(), "Left"), std::to_string(bounds.x())) << entry.Name();
            EXPECT_EQ(CrudiniGet(exported, entry.Name(), "Height"), std::to_string(bounds.height()))
                << entry.Name();
        }
        EXPECT_FALSE(designer.Modified()) << "an export changes nothing of the layout";

        const QRect toolbar = form.ToolBar()->geometry();
        designer.btnImportClick();
        EXPECT_EQ(form.PlaylistWindow(0)->geometry(), QRect(300, 200, 150, 90));
        ExpectHandlesAround(*designer.Find("Playlist0"), QRect(300, 200, 150, 90));
        // The imported file says nothing of the toolbar, so it keeps its place.
        EXPECT_EQ(form.ToolBar()->geometry(), toolbar);
        // Unlike an export, an import changes the layout on the screen and leaves the layout file
        // behind, so it counts as unsaved.
        EXPECT_TRUE(designer.Modified());
    });
    EXPECT_TRUE(modals.AllUsed());
}

TEST_F(LayoutDesignerTest, AnExportThatCannotBeWrittenIsShownAndTheLayoutGoesOn) {
    PlacedScreen();
    // A folder that cannot be written, whoever runs the test: its parent is a plain file.
    const std::string blocker = folder.File("plain-file");
    WriteBytes(blocker, "not a folder");
    // A path through a plain file cannot be opened, even with all rights, because that part of it
    // is no folder.
    const std::string target = blocker + "/layout-export.ini";
    modals.Add(ChooseLayoutFile(target));
    // Closes the error message, the second dialog after the file choice. Its text must name the
    // file that failed.
    modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        designer.btnExportClick();
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(form.PlaylistWindow(0)->geometry(), QRect(100, 50, 200, 100));
        EXPECT_FALSE(designer.Modified());
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(designer.isVisible());
    });
    ASSERT_EQ(modals.Texts().size(), 2u);
    EXPECT_NE(modals.Texts()[1].find("layout-export.ini"), std::string::npos) << modals.Texts()[1];
}

TEST_F(LayoutDesignerTest, AutomaticLayoutDeletesTheFileAndThePartsStay) {
    PlacedScreen();
    // No to the first question, Yes to the second, and the last answer closes the message that the
    // file has been deleted.
    modals.Add(PressButton(1));
    modals.Add(PressButton(0));
    modals.Add(PressButton(0));
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        ASSERT_TRUE(std::filesystem::exists(LayoutFile()));
        designer.btnAutoLayoutClick();
        EXPECT_TRUE(std::filesystem::exists(LayoutFile())) << "No keeps the file";
        DragHandle(*designer.Find("Playlist0")->Handle(8), {5, 5});
        designer.btnAutoLayoutClick();
        EXPECT_FALSE(std::filesystem::exists(LayoutFile()));
        // The drag before had set the flag. Deleting the file clears it, so closing the window
        // asks nothing; a question there would be a fourth dialog, and three are expected.
        EXPECT_FALSE(designer.Modified());
        // The parts keep their dragged place, (100 + 5, 50 + 5), as the automatic layout comes
        // only with the next start.
        EXPECT_EQ(form.PlaylistWindow(0)->geometry(), QRect(105, 55, 200, 100));
    });
    EXPECT_FALSE(std::filesystem::exists(LayoutFile())) << "nothing writes it again at the end";
    ASSERT_EQ(modals.Texts().size(), 3u);
    EXPECT_EQ(modals.Texts()[0], "Do you want discard the current layout and switch to automatic layout? "
                                 "This will delete your layout.ini file.");
    EXPECT_EQ(modals.Texts()[2], "Layout file has been deleted. Restart Kestrova to enable automatic layout.");
}

// One way to answer the question on closing: the index of the button, whether the main window then
// closes, and whether the layout file exists afterwards.
struct TLayoutCloseCase {
    const char* name;
    int answer; // -1: the close box
    bool closes;
    bool written;
};

TEST_F(LayoutDesignerTest, ClosingWithChangesAsksWhetherToSave) {
    // Closing the question by its box must do the same as Cancel: the window stays open and
    // nothing is written.
    const TLayoutCloseCase cases[] = {
        {"Yes", 0, true, true}, {"No", 1, true, false}, {"Cancel", 2, false, false}, {"close box", -1, false, false}};
    StandardScreen();
    for (const TLayoutCloseCase& closing : cases) {
        SCOPED_TRACE(closing.name);
        // An earlier round may have written the file, and its presence is what tells the outcome
        // of this one.
        std::filesystem::remove(LayoutFile());
        if (closing.answer >= 0)
            modals.Add(PressButton(closing.answer));
        else
            modals.Add([](QWidget& modal) { modal.close(); });
        bool stillOpen = false;
        bool designerRefused = false;
        RunLayoutWindow(true, [&](TLayoutMainForm& form) {
            Settle();
            TLayoutDesignerForm& designer = *form.Designer();
            // Tried before the drag, while nothing is modified, so the refusal does not come from
            // unsaved changes. No answer is queued for it, as it must not ask.
            designerRefused = !designer.close() && designer.isVisible();
            DragHandle(*designer.Find("Playlist0")->Handle(8), {10, 10});
            form.close();
            // Read while the window is still running; after RunLayoutWindow the form can no longer
            // be asked.
            stillOpen = form.isVisible();
        });
        EXPECT_TRUE(designerRefused) << "the designer alone does not close";
        EXPECT_EQ(stillOpen, !closing.closes);
        EXPECT_EQ(std::filesystem::exists(LayoutFile()), closing.written);
        ASSERT_FALSE(modals.Texts().empty());
        // The last text is the one of this round.
        EXPECT_EQ(modals.Texts().back(), "Do you want to save the layout into layout.ini?");
        EXPECT_TRUE(modals.AllUsed());
        RestartInstance();
    }
}

TEST_F(LayoutDesignerTest, WithoutMouseResizingNoHandleShowsAndTheNextDesignerStartsSo) {
    PlacedScreen();
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        EXPECT_TRUE(designer.cbResizing->isChecked());
        designer.cbResizing->click();
        for (int i = 0; i < designer.Count(); ++i)
            for (int h = 0; h < TControlPosition::kHandleCount; ++h)
                EXPECT_FALSE(designer.Position(i).Handle(h)->isVisible());
    });
    // The check box must keep its state over a new instance, so it has to be stored outside the
    // designer window.
    RestartInstance();
    RunLayoutWindow(true, [&](TLayoutMainForm& form) {
        Settle();
        TLayoutDesignerForm& designer = *form.Designer();
        EXPECT_FALSE(designer.cbResizing->isChecked());
        for (int i = 0; i < designer.Count(); ++i)
            EXPECT_FALSE(designer.Position(i).Handle(0)->isVisible()) << designer.Position(i).Name();
        // Switching it on again brings the handles back in the same window, without a restart.
        designer.cbResizing->click();
        EXPECT_TRUE(designer.Find("Playlist0")->Handle(0)->isVisible());
    });
}

} // namespace
} // namespace kestrova::test
