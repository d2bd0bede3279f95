// The cart wall pages in the configuration window: the pad nodes of the audio devices follow the
// size, the engine information gets the cart player count, the monitor list comes from the
// screens, and the favourites are saved in list order without stale entries.

#include "config_program_fixture.h"

#include "core/contracts/audio_device_config.h"
#include "shell/config/cartwall_favorites_config_page.h"
#include "shell/config/cartwall_general_config_page.h"
#include "shell/config/cartwall_window_config_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace kestrova::test {
namespace {

// Edits the cart wall pages in an open configuration window and checks the outcome in the device
// nodes, the engine information and the INI files. Page finds a page by its type, so each test
// works on the widgets directly. Stored values are written before OpenForm, and results in the
// files are read after SaveAndWait. The monitor count source is set outside the window and is
// therefore reset after each test.
class ConfigCartwallPagesTest : public ConfigProgramFixture {
protected:
    void SetUp() override {
        ConfigProgramFixture::SetUp();
        // Without playlists the cart wall is the part of the program these tests deal with.
        WriteIni("Kestrova", "[General]\nPlaylistCount=0\n");
    }
    void TearDown() override {
        // A source set by one test would otherwise still answer in the next one.
        SetCartwallMonitorCountSource({});
        ConfigProgramFixture::TearDown();
    }
    template <class T> T& Page() {
        for (TBaseConfigPageForm* page : form->Pages())
            if (auto* found = dynamic_cast<T*>(page))
                return *found;
        throw std::runtime_error("page missing");
    }
    // False leaves the tree path out, so an entry reads as the node's ID followed by its default
    // in angle brackets.
    std::vector<std::string> CartNodes() { return DeviceNodes("Cartwall", false); }
};

TEST_F(ConfigCartwallPagesTest, TheSizeMakesThePadNodesAndDisablingKeepsThem) {
    OpenForm();
    auto& general = Page<TCartwallGeneralConfigPageForm>();
    general.udPlayerCountX->setValue(4);
    general.udPlayerCountY->setValue(3);
    // Two shared nodes come first. The 4 x 3 size makes 12 pads with a playback and a PFL node
    // each, 26 entries in all, and each pad node defaults to the shared node of its kind.
    std::vector<std::string> expected = {"Cartwall<Default>", "Cartwall_PFL<Default>"};
    for (int i = 0; i < 12; ++i) {
        expected.push_back("Cartwall" + std::to_string(i) + "<Cartwall>");
        expected.push_back("Cartwall" + std::to_string(i) + "_PFL<Cartwall_PFL>");
    }
    EXPECT_EQ(CartNodes(), expected);
    EXPECT_EQ(form->GetCartPlayerCount(), 12);
    EXPECT_EQ(instance->GetEngineInfo()->GetCartPlayerCount(), 12);
    // Disabling brings the reported player count to 0 while the size, and with it the nodes,
    // stays.
    general.cbEnabled->setChecked(false);
    EXPECT_EQ(CartNodes(), expected);
    EXPECT_EQ(form->GetCartPlayerCount(), 0);
    // A text that is not a number keeps the count.
    general.udPlayerCountX->setFocus();
    general.udPlayerCountX->selectAll();
    QTest::keyClicks(general.udPlayerCountX, "x");
    // Makes the spin box evaluate its text now instead of when the focus leaves it.
    general.udPlayerCountX->interpretText();
    EXPECT_EQ(general.udPlayerCountX->value(), 4);
    general.cbEnabled->setChecked(true);
    general.udPlayerCountY->setValue(2);
    // 4 x 2 gives 8 pads with two nodes each, beside the two shared ones.
    EXPECT_EQ(CartNodes().size(), 2u + 16u);
    SaveAndWait();
    const std::set<std::string> keys = ConfigIniKeys(Ini("Kestrova"));
    EXPECT_TRUE(keys.count("[Cartwall] PlayerCountX = 4"));
    EXPECT_TRUE(keys.count("[Cartwall] PlayerCountY = 2"));
}

TEST_F(ConfigCartwallPagesTest, AStoredMonitorBeyondTheScreensShowsAndSavesTheLast) {
    WriteIni("gui", "[Cartwall]\nMonitor=5\n");
    // Fixes the count at two whatever screens the machine has, and does so before the window is
    // built.
    SetCartwallMonitorCountSource([] { return 2; });
    OpenForm();
    auto& window = Page<TCartwallWindowConfigPageForm>();
    // One entry for each of the two monitors and one more. The stored 5 is brought down to 2, the
    // last of them.
    ASSERT_EQ(window.cbMonitor->count(), 3);
    EXPECT_EQ(window.cbMonitor->currentText().toStdString(), "Maximize on monitor 2");
    SaveAndWait();
    EXPECT_TRUE(ConfigIniKeys(Ini("gui")).count("[Cartwall] Monitor = 2"));
}

TEST_F(ConfigCartwallPagesTest, FavoritesSaveInListOrderWithoutStaleEntries) {
    WriteIni("gui", "[Cartwall Favorites]\nItem0=/sets/a.kvc\nItem1=/sets/b.kvc\nItem2=/sets\n");
    OpenForm();
    auto& favorites = Page<TCartwallFavoritesConfigPageForm>();
    TCartwallFavoritesList& list = *favorites.lbFavorites;
    ASSERT_EQ(list.count(), 3);
    // Removing the middle entry makes the third one move up: /sets goes from Item2 to Item1, and
    // the old Item2 must vanish from the file.
    list.item(1)->setSelected(true);
    favorites.btnDelete->click();
    ASSERT_EQ(list.count(), 2);
    SaveAndWait();
    std::set<std::string> favoritesKeys;
    for (const std::string& key : ConfigIniKeys(Ini("gui")))
        if (key.rfind("[Cartwall Favorites]", 0) == 0)
            favoritesKeys.insert(key);
    EXPECT_EQ(favoritesKeys, (std::set<std::string>{"[Cartwall Favorites] Item0 = /sets/a.kvc",
                                                    "[Cartwall Favorites] Item1 = /sets"}));
}

TEST_F(ConfigCartwallPagesTest, DraggingAnEntryOntoAnotherSwapsThemAndOthersAreRefused) {
    WriteIni("gui", "[Cartwall Favorites]\nItem0=first\nItem1=second\nItem2=third\n");
    OpenForm();
    TCartwallFavoritesList& list = *Page<TCartwallFavoritesConfigPageForm>().lbFavorites;
    // The page is brought up before the position of an entry is taken from the list.
    Select("Cartwall\\Favorites");
    const QPoint onSecond = list.visualItemRect(list.item(1)).center();
    // Delivered as a drag and drop delivers it: enter, move, drop on the viewport.
    auto send = [&](const QMimeData& data) {
        QDragEnterEvent enter(onSecond, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QDragMoveEvent move(onSecond, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        // A drop follows only an accepted move, as in a real drag.
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(onSecond), Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &drop);
        return drop.isAccepted();
    };
    TCartwallFavoritesList other(nullptr);
    other.addItems({"elsewhere", "too"});
    // The caller owns the drag data, hence the unique_ptr.
    std::unique_ptr<QMimeData> fromOther(other.DragData(0));
    QMimeData text;
    text.setText("first");
    // Data made by another list is refused even though it comes from the same class.
    EXPECT_FALSE(send(*fromOther));
    // Plain text is refused too, although it equals an entry of this list.
    EXPECT_FALSE(send(text));
    EXPECT_EQ(list.item(0)->text().toStdString(), "first");
    std::unique_ptr<QMimeData> fromList(list.DragData(0));
    // Dragging row 0 onto row 1 exchanges the two, and the dragged entry stays current and
    // selected in its new row.
    EXPECT_TRUE(send(*fromList));
    EXPECT_EQ(list.item(0)->text().toStdString(), "second");
    EXPECT_EQ(list.item(1)->text().toStdString(), "first");
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.item(1)->isSelected());
}

} // namespace
} // namespace kestrova::test
