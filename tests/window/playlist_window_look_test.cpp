// The playlist window as the operator sees it: the window with its view, control bar and edit bar
// above the panels of its two players, one on air and one next, grabbed for a person to look at.

#include "playback_form_fixture.h"

#include "core/vcl_message_queue.h"
#include "window/ordinary_player_form.h"

#include <QPainter>

#include <filesystem>
#include <memory>

namespace kestrova::test {
namespace {

class PlaylistWindowLook : public PlaybackFormFixture {
protected:
    void TearDown() override {
        windowPanels.clear();
        PlaybackFormFixture::TearDown();
    }

    TOrdinaryPlayerForm& WindowPanel(int32_t player, int width) {
        auto* panel = RunFormCreate(new TOrdinaryPlayerForm(nullptr, Inst(), control->GetPlayer(player), control));
        windowPanels.emplace_back(panel);
        panel->UpdateTimer().stop(); // ticked on the manual clock below
        panel->resize(width, CalcPlayerFormHeight(*panel));
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        return *panel;
    }
    void SettleWindow() {
        SettleForms();
        for (auto& panel : windowPanels)
            if (auto* queue = dynamic_cast<TVCLMessageQueue*>(panel->MessageQueue()))
                while (queue->DeliverOne() > 0) {
                }
        QCoreApplication::processEvents();
    }

    std::vector<std::unique_ptr<TOrdinaryPlayerForm>> windowPanels;
};

TEST_F(PlaylistWindowLook, TheWindowAndItsTwoPanelsAreGrabbed) {
    AddEventsModule();
    MakeWithItems(5);
    TPlaybackForm& form = Form(900, 420);
    TOrdinaryPlayerForm& onAir = WindowPanel(0, 450);
    TOrdinaryPlayerForm& next = WindowPanel(1, 450);
    control->GetPlayer(0).LoadItem(ItemAt(0), false);
    clock.WaitUntilSettled();
    control->GetPlayer(0).Start();
    LoadInto(1, ItemAt(1));
    control->GetPlayer(1).SetIsNext(true);
    Advance(12000, 100);
    SettleWindow();
    form.TimerTick();
    onAir.TimerTick();
    next.TimerTick();
    SettleWindow();
    EXPECT_EQ(onAir.GetStateText(), "ON AIR");
    EXPECT_TRUE(next.GetStateText().starts_with("NEXT")) << next.GetStateText();

    // The window above, the two panels side by side below it, as the main window lays them out.
    const QImage window = form.grab().toImage();
    const QImage left = onAir.grab().toImage();
    const QImage right = next.grab().toImage();
    const int panelsHeight = std::max(left.height(), right.height());
    QImage picture(std::max(window.width(), left.width() + right.width()), window.height() + panelsHeight,
                   QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, window);
        painter.drawImage(0, window.height(), left);
        painter.drawImage(left.width(), window.height(), right);
    }
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/playlist_window.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

} // namespace
} // namespace kestrova::test
