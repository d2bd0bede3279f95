// The automatic main window's arrangement: playlist windows stacked in the left column, the player
// panels in one row of equal columns with the status bar right below, the progress strip and the
// cart wall at the bottom; and a wall alone when there are no playlists.

#include "main_form_fixture.h"
#include "window/cart_wall_form.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/progress_panel.h"

#include <QFileDialog>
#include <QMenu>

#include <algorithm>

namespace kestrova::test {
namespace {

class MainFormLayoutTest : public MainWindowFixture {};

// Where a widget stands in the left column's coordinates.
QRect LayoutRectIn(QWidget& widget, QWidget& panel) {
    return QRect(widget.mapTo(&panel, QPoint(0, 0)), widget.size());
}

TEST_F(MainFormLayoutTest, TwoPlaylistsOfThreePlayersAndAThreeByOneWall) {
    Playlists(2, 3);
    Config("Kestrova", "[Cartwall]\nPlayerCountX=3\nPlayerCountY=1");
    RunMainWindow([](TAutoMainForm& form) {
        form.resize(1400, 1000);
        Settle();
        QWidget& left = *form.LeftPanel();
        ASSERT_EQ(form.PlaylistCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(form.PlaylistWindow(i)->isVisible());
            EXPECT_TRUE(form.PlaylistsPanel()->isAncestorOf(form.PlaylistWindow(i)));
        }
        EXPECT_LT(form.PlaylistWindow(0)->mapTo(&left, QPoint()).y(),
                  form.PlaylistWindow(1)->mapTo(&left, QPoint()).y());

        // Six panels in one row of equal columns, as high as the tallest.
        std::vector<QRect> panels;
        int tallest = 0;
        for (const auto& row : form.PlayerPanels())
            for (TOrdinaryPlayerForm* panel : row) {
                panels.push_back(LayoutRectIn(*panel, left));
                tallest = std::max(tallest, CalcPlayerFormHeight(*panel));
            }
        ASSERT_EQ(panels.size(), 6u);
        const QRect grid = LayoutRectIn(*form.PlayersPanel(), left);
        EXPECT_EQ(grid.height(), tallest);
        for (size_t i = 0; i < panels.size(); ++i) {
            SCOPED_TRACE("panel " + std::to_string(i));
            EXPECT_EQ(panels[i].top(), grid.top());
            EXPECT_NEAR(panels[i].width(), grid.width() / 6.0, 1.0);
            if (i > 0) {
                EXPECT_EQ(panels[i].left(), panels[i - 1].right() + 1);
            }
        }
        // The status bar right below the row.
        const QRect status = LayoutRectIn(*form.StatusBar(), left);
        EXPECT_TRUE(form.StatusBar()->isVisible());
        EXPECT_GE(status.top(), grid.bottom() + 1);
        EXPECT_LE(status.top(), grid.bottom() + 2);

        // The wall at the bottom at its natural height, the progress strip above it.
        TCartWallForm* wall = form.CartWall();
        ASSERT_TRUE(wall);
        EXPECT_FALSE(form.CartWallOwnWindow());
        EXPECT_TRUE(wall->isVisible());
        EXPECT_EQ(wall->PanelCount(), 3);
        const QRect wallRect = LayoutRectIn(*wall, left);
        EXPECT_EQ(wallRect.height(), wall->AdjustedHeight());
        EXPECT_EQ(wallRect.bottom(), left.height() - 1);
        ASSERT_TRUE(form.ProgressPanel());
        EXPECT_TRUE(form.ProgressPanel()->isVisible() ||
                    form.ProgressPanel()->Options().Contains(pboAutoHide));
        EXPECT_TRUE(left.isAncestorOf(form.ProgressPanel()));
        EXPECT_GE(LayoutRectIn(*form.ProgressPanel(), left).top(), status.bottom());
        EXPECT_LE(LayoutRectIn(*form.ProgressPanel(), left).bottom(), wallRect.top());
    });
}

TEST_F(MainFormLayoutTest, ThreePlaylistsShareTheColumnAfterAResize) {
    Playlists(3, 2);
    RunMainWindow([](TAutoMainForm& form) {
        for (const QSize size : {QSize(1200, 900), QSize(1000, 1111)}) {
            form.resize(size);
            Settle();
            const int column = form.PlaylistsPanel()->height();
            SCOPED_TRACE("playlists panel " + std::to_string(column) + " high");
            EXPECT_EQ(form.PlaylistWindow(0)->height(), column / 3 - 2);
            EXPECT_EQ(form.PlaylistWindow(1)->height(), column / 3 - 2);
            // The last fills the rest, below the two 2-pixel splitters.
            EXPECT_EQ(form.PlaylistWindow(2)->height(), column - 2 * (column / 3 - 2) - 2 * 2);
        }
    });
}

struct TWallAloneRow {
    const char* name;
    bool stretch;
};

class MainFormWallAloneTest : public MainWindowFixture,
                              public ::testing::WithParamInterface<TWallAloneRow> {};

TEST_P(MainFormWallAloneTest, WithoutPlaylistsTheWallFillsOrStandsAtTheTop) {
    Playlists(0, 2);
    Config("gui", std::string("[Cartwall]\nStandaloneStretch=") + (GetParam().stretch ? "on" : "off") +
                      "\n[MainWindow]\nOpenSavePlaylist=on");
    RunMainWindow([this](TAutoMainForm& form) {
        form.resize(1000, 800);
        Settle();
        EXPECT_EQ(form.PlaylistCount(), 0);
        EXPECT_EQ(form.TotalPlayerCount(), 0);
        EXPECT_FALSE(form.PlaylistsPanel()->isVisible());
        EXPECT_FALSE(form.PlayersPanel()->isVisible());
        TCartWallForm* wall = form.CartWall();
        ASSERT_TRUE(wall);
        const QRect rect = LayoutRectIn(*wall, *form.LeftPanel());
        if (GetParam().stretch) {
            EXPECT_GT(rect.height(), wall->AdjustedHeight());
        } else {
            EXPECT_EQ(rect.top(), 0);
            EXPECT_EQ(rect.height(), wall->AdjustedHeight());
        }
        // Open asks for a desktop even with mfoOpenSavePlaylist.
        QString title;
        modals.Add([&title](QWidget& modal) {
            title = modal.windowTitle();
            static_cast<QDialog&>(modal).reject();
        });
        form.tbOpenClick();
        EXPECT_EQ(title, QStringLiteral("Open desktop"));
        EXPECT_TRUE(form.OpenMenu()->actions().size() == 2) << "no playlist entries";
    });
}

INSTANTIATE_TEST_SUITE_P(Stretch, MainFormWallAloneTest,
                         ::testing::Values(TWallAloneRow{"Stretch", true}, TWallAloneRow{"Top", false}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test
