// The cart wall window as the operator sees it: a 3 x 2 wall with its toolbar and favourite tabs,
// two pads holding stacks, one pad armed by a trigger and one pad on air, grabbed for a person
// to look at.

#include "cart_wall_form_fixture.h"

#include <QImage>

namespace kestrova::test {
namespace {

class CartWallLook : public CartWallFormFixture {};

TEST_F(CartWallLook, AWallWithStacksATriggerAndAPadOnAirIsGrabbed) {
    const std::string sets = folder.Path() + "/sets";
    MakeCartWorld();
    WriteCartSetFile(sets + "/Morning.kvc", "Morning");
    WriteCartSetFile(sets + "/Evening.kvc", "Evening");
    WriteWallGui("[Cartwall Favorites]\nItem0=" + sets + "\n");
    TCartWallForm& wallForm = MakeWallForm();
    Fill(Pad(0), {"Station ID", "Station ID long", "Station ID short", "Station ID night"});
    Fill(Pad(1), {"Applause", "Laughter"});
    Fill(Pad(2), {"Traffic bed"});
    Fill(Pad(3), {"News intro"});
    Pad(2).SetStartTrigger(3, true); // pad 3 starts when pad 4 starts
    Play(Pad(3));
    Advance(1200, 100);
    SettleWall();
    for (int i = 0; i < wallForm.PanelCount(); ++i) wallForm.Panel(i).TimerTick();
    SettleWall();
    EXPECT_EQ(wallForm.Panel(0).GetStateText(), "[1/4] ");
    EXPECT_EQ(wallForm.Panel(2).GetStateText(), "TRIGGER");
    EXPECT_EQ(wallForm.Panel(3).GetStateText(), "ON AIR");

    const QImage picture = wallForm.grab().toImage();
    EXPECT_EQ(picture.width(), wallForm.AdjustedWidth() * picture.devicePixelRatio());
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/cart_wall.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

} // namespace
} // namespace kestrova::test
