// The layout main window: every part at the coordinates of its layout.ini section, cascading in
// placement order without one, over the skin's background picture.

#include "layout_fixture.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "shell/browser_host/base_browser_host.h"
#include "window/cart_wall_form.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/progress_panel.h"

#include <QImage>
#include <QLabel>
#include <QToolBar>

#include <fstream>

namespace kestrova::test {
namespace {

// Each test writes its configuration first, then opens the real window through RunLayoutWindow and
// checks it from inside the body, while it is shown. Geometry is compared through LayoutPartsOf,
// whose order is the order of placement, so a part's index gives its default rectangle. Pictures
// are checked by sampling pixels of the grabbed client area at points that no part covers. Checks
// after RunLayoutWindow look at what remains once the window has closed, such as the texts of
// modal windows.
class LayoutWindowTest : public LayoutWindowFixture {};

struct TLayoutPlacedPart {
    std::string section;
    QWidget* widget;
};

// Every placed part of the standard screen by its section.
std::vector<TLayoutPlacedPart> LayoutPartsOf(TLayoutMainForm& form) {
    // The order of this list is part of the tests: the part at index i is expected at 20 * i in
    // both directions unless it has a section. The standard screen's only tool window is item 0.
    QWidget* tool = Supports<IToolWindowWrapper>(form.ToolWindows().GetListItem(0))->GetToolWindow();
    return {{"ProgressBar", form.ProgressPanel()},   {"Browser", form.BrowserHost()},
            {"Toolbar", form.ToolBar()},             {"ScreenObject0", tool},
            {"Playlist0", form.PlaylistWindow(0)},   {"Player0_0", form.PlayerPanel(0, 0)},
            {"Player0_1", form.PlayerPanel(0, 1)},   {"Cartwall", form.CartWall()}};
}

TEST_F(LayoutWindowTest, WithoutSectionsEveryPartCascadesInPlacementOrder) {
    StandardScreen();
    RunLayoutWindow(false, [](TLayoutMainForm& form) {
        EXPECT_FALSE(form.DesignerMode());
        EXPECT_FALSE(form.Designer());
        const std::vector<TLayoutPlacedPart> parts = LayoutPartsOf(form);
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts[i].section);
            ASSERT_TRUE(parts[i].widget);
            // Geometry is relative to the parent, so the rectangles below mean the same for all
            // parts only if they share the client area.
            EXPECT_EQ(parts[i].widget->parentWidget(), form.ClientArea());
            EXPECT_TRUE(parts[i].widget->isVisible());
            // The toolbar at index 2 stands at (40, 40), and the cart wall at index 7 at (140,
            // 140).
            const int corner = 20 * static_cast<int>(i);
            EXPECT_EQ(parts[i].widget->geometry(), QRect(corner, corner, 200, 100));
        }
        // Ties the count to the eight entries of LayoutPartsOf, so a ninth placed part would not
        // go unnoticed.
        EXPECT_EQ(form.PlacementCount(), 8);
        EXPECT_FALSE(form.Background()) << "no picture in the skin";
    });
}

TEST_F(LayoutWindowTest, ASectionPlacesItsPartExactlyAndTheOthersKeepTheirDefaults) {
    StandardScreen();
    LayoutSection("Playlist0", 10, 300, 640, 400);
    RunLayoutWindow(false, [](TLayoutMainForm& form) {
        Settle();
        const std::vector<TLayoutPlacedPart> parts = LayoutPartsOf(form);
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts[i].section);
            const int corner = 20 * static_cast<int>(i);
            // Playlist0 has index 4 and would stand at (80, 80) by default. Its section does not
            // close the gap: Player0_0 after it still stands at (100, 100), not at (80, 80).
            const QRect expected =
                parts[i].section == "Playlist0" ? QRect(10, 300, 640, 400) : QRect(corner, corner, 200, 100);
            EXPECT_EQ(parts[i].widget->geometry(), expected);
        }
    });
}

TEST_F(LayoutWindowTest, TheSkinPictureLiesBehindEveryPartAtItsOwnSize) {
    StandardScreen();
    const QColor colour(200, 30, 160);
    // Larger than the area the cascade covers, which ends at x 340 and y 240, so that picture is
    // left uncovered on the right and below.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string file = folder.File("background.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    Config("skin", "[MainWindow]\nBackground=" + file);
    RunLayoutWindow(false, [&](TLayoutMainForm& form) {
        Settle();
        QLabel* background = form.Background();
        ASSERT_TRUE(background);
        EXPECT_EQ(background->geometry(), QRect(0, 0, 400, 300));
        // Lowest of the client area's children: behind every part.
        const QObjectList children = form.ClientArea()->children();
        // Qt keeps sibling widgets in stacking order, lowest first, so a smaller index lies
        // further behind. A part that is no direct child gives -1 and fails the comparison.
        const auto position = [&](QObject* object) { return children.indexOf(object); };
        for (const TLayoutPlacedPart& part : LayoutPartsOf(form)) {
            SCOPED_TRACE(part.section);
            EXPECT_LT(position(background), position(part.widget));
        }
        // A probe outside every part shows the picture; one beyond the picture does not.
        form.resize(900, 700);
        Settle();
        const QImage shown = form.ClientArea()->grab().toImage();
        // At y 10 only the first part is in the way, and it ends at x 200, so (390, 10) shows the
        // picture. At x 10 the same part ends at y 100, which leaves (10, 290) free. The third
        // probe, x 420, is past the picture's width of 400 and would match only if the picture
        // were stretched or tiled.
        EXPECT_EQ(QColor(shown.pixel(390, 10)), colour);
        EXPECT_EQ(QColor(shown.pixel(10, 290)), colour);
        EXPECT_NE(QColor(shown.pixel(420, 10)), colour);
    });
    // A picture that loads must not raise a message.
    EXPECT_TRUE(modals.Texts().empty());
}

TEST_F(LayoutWindowTest, ATruncatedPictureIsReportedAndTheWindowOpensWithItsPlainColour) {
    StandardScreen();
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 10));
    const std::string whole = folder.File("whole.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(whole)));
    const std::string bytes = ReadBytes(whole);
    const std::string file = folder.File("truncated.png");
    // Half of a valid PNG: the file exists and starts correctly, so the failure comes from its
    // content and not from a missing path.
    WriteBytes(file, bytes.substr(0, bytes.size() / 2));
    Config("skin", "[MainWindow]\nBackground=" + file);
    // Queued before the window starts, since the error is shown during the start and would wait
    // for an answer.
    modals.Add(PressButton(0));
    // Set from inside the body. If the window never opened, the body's checks would not run at
    // all, and only this flag would reveal it.
    bool shown = false;
    RunLayoutWindow(false, [&](TLayoutMainForm& form) {
        shown = form.isVisible();
        EXPECT_FALSE(form.Background());
        const QImage client = form.ClientArea()->grab().toImage();
        EXPECT_NE(QColor(client.pixel(390, 10)), QColor(10, 200, 10));
    });
    EXPECT_TRUE(shown);
    // Fatal on purpose, because the lines below index the first text.
    ASSERT_EQ(modals.Texts().size(), 1u);
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(modals.Texts()[0].rfind("Error loading skin: ", 0), 0u) << modals.Texts()[0];
    EXPECT_NE(modals.Texts()[0].find("truncated.png"), std::string::npos) << modals.Texts()[0];
}

} // namespace
} // namespace kestrova::test
