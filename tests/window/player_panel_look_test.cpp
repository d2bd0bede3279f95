// How the player panels look: their button pictures, the progress bar of a playing item, and a
// picture of two panels (one on air, one next) for a person to look at.

#include "player_panel_fixture.h"

#include "gui/icons/png_image_list.h"
#include "gui/icons/png_store.h"
#include "gui/options/option_sets.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/widgets/skinned_button.h"

#include <QLabel>
#include <QPainter>

#include <filesystem>

namespace kestrova::test {
namespace {

class PlayerPanelLook : public PlayerPanelFixture {};

TEST_F(PlayerPanelLook, EveryButtonPictureLoadsAndShowsOnItsButton) {
    for (size_t i = 0; i < EnumCount<TPlayerButton>(); ++i) {
        const std::string name = "button_" + PlayerButtonToLowerStr(static_cast<TPlayerButton>(i));
        const QImage& picture = GetImage(name, 24, false, false);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.height(), 24) << name;
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += picture.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(opaque, 24) << name << " draws a shape";
    }
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    TSkinnedButton* start = panel.Button(btnStart);
    ASSERT_TRUE(start && start->Images());
    EXPECT_EQ(start->Images()->Size(), start->height() * 8 / 10) << "pictures at 80 % of the row";
}

TEST_F(PlayerPanelLook, AnOnAirPanelPaintsItsProgressAndANextPanelItsState) {
    MakePanelWorld(3);
    TOrdinaryPlayerForm& onAir = Panel(0);
    TOrdinaryPlayerForm& next = Panel(1);
    Play(0, 0);
    Load(1, 1);
    control->GetPlayer(1).SetIsNext(true);
    StepPanels(12000);
    Tick();
    EXPECT_EQ(onAir.GetStateText(), "ON AIR");
    EXPECT_TRUE(next.GetStateText().starts_with("NEXT")) << next.GetStateText();

    // The progress bar's elapsed part (grey) grows from the left, the rest is the remaining
    // colour.
    const QImage bar = onAir.ProgressBar()->grab().toImage();
    ASSERT_FALSE(bar.isNull());
    const QColor elapsed = ColorToQColor(0x808080);
    const QColor remain = ColorToQColor(0x008000);
    const int y = bar.height() / 2;
    EXPECT_EQ(bar.pixelColor(bar.width() / 10, y), elapsed);
    EXPECT_EQ(bar.pixelColor(bar.width() * 8 / 10, y), remain);

    // The title line has room above the bar.
    EXPECT_GT(onAir.TitleLabel()->parentWidget()->height(), 0);
    EXPECT_LE(onAir.TitleLabel()->parentWidget()->geometry().bottom(),
              onAir.ProgressBar()->geometry().top());

    // Both panels side by side, written for a person to look at.
    const QImage left = onAir.grab().toImage();
    const QImage right = next.grab().toImage();
    QImage picture(left.width() + right.width() + 8, std::max(left.height(), right.height()),
                   QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width() + 8, 0, right);
    }
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/player_panels.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
}

} // namespace
} // namespace kestrova::test
