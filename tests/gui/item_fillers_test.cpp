/*
 * Tests the functions that fill combo boxes and check lists with captions and icons, and the one
 * that greys a group box. Icons are written as one-colour PNG files below a temporary folder that
 * the icon store is pointed at, and the tests read single pixels back from the filled widgets. The
 * store and the image lists are shared by the whole process, so the fixture empties them around
 * each test. A test has to save its files before it calls a filler.
 */
#include "core/enum_names.h"
#include "gui/icons/png_image_list.h"
#include "gui/widgets/item_fillers.h"
#include "icon_fixtures.h"
#include "support/test_files.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class ItemFillersTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseProgramFolder(folder.Path());
        FreeGUIImageLists();
    }
    void TearDown() override {
        FreeGUIImageLists();
        // The folder stays the same; the call is made for the clearing, so that no picture of this
        // test is left in the store.
        UseProgramFolder(folder.Path());
    }
    TTempFolder folder;
};

TEST_F(ItemFillersTest, TheTimingBoxShowsFiveTimingsWithTheirIcons) {
    // In the order of TTiming, because row i is compared with the caption of the timing numbered
    // i.
    const char* names[] = {"normal", "hard", "soft", "backtimed", "excluded"};
    for (int i = 0; i < 5; ++i)
        SaveIcon(folder.Path(), std::string("timing_") + names[i],
                 SolidImage(32, 32, QColor(40 * i, 10, 200)));
    QComboBox box;
    FillTimingComboBox(box);
    ASSERT_EQ(box.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(box.itemText(i).toStdString(), TimingCaption(static_cast<TTiming>(i)));
        QImage icon = box.itemIcon(i).pixmap(16, 16).toImage();
        // The red part is 0, 40, 80, 120 and 160 for the five files, so two icons that changed
        // places would be noticed. A picture of one colour keeps it when scaled from 32 to 16
        // pixels.
        EXPECT_EQ(icon.pixelColor(8, 8), QColor(40 * i, 10, 200)) << names[i];
    }
    // Asks for two sizes in turn, so a list kept from the first call and handed out for the second
    // would fail.
    EXPECT_EQ(TimingImages(22).Image(1).size(), QSize(22, 22));
    EXPECT_EQ(TimingImages(16).Image(1).size(), QSize(16, 16));
}

TEST_F(ItemFillersTest, TheItemTypeBoxesHoldThirtyTypes) {
    // Just one type gets a file; the box must still have its full 30 rows.
    SaveIcon(folder.Path(), "itemtype_jingle", SolidImage(16, 16, QColor(1, 2, 3)));
    QComboBox box;
    FillItemTypeComboBox(box);
    ASSERT_EQ(box.count(), 30);
    // The enum value serves as the row number.
    EXPECT_EQ(box.itemIcon(pitJingle).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(1, 2, 3));
    EXPECT_EQ(ItemTypeImages().Count(), 30);

    QListWidget list;
    FillItemTypeCheckList(list, TPlaylistItemTypes{pitMusic});
    ASSERT_EQ(list.count(), 30);
    EXPECT_EQ(list.item(0)->text().toStdString(), "Unknown/not set");
    EXPECT_EQ(list.item(1)->text().toStdString(), PlaylistItemTypeCaption(pitMusic));
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(GetItemTypeCheckList(list), TPlaylistItemTypes{pitMusic});
    // Turns row 1 off and rows 0 and 2 on, so the set read back must change from music alone to
    // unknown and voice.
    list.item(1)->setCheckState(Qt::Unchecked);
    list.item(0)->setCheckState(Qt::Checked);
    list.item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(GetItemTypeCheckList(list), (TPlaylistItemTypes{pitUnknown, pitVoice}));
}

// The darkest pixel of the caption line.
QColor DarkestCaptionPixel(QGroupBox& box) {
    QImage image = box.grab().toImage();
    // Starts at the lightest value, so any darker pixel replaces it.
    QColor darkest(Qt::white);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < darkest.lightness())
                darkest = image.pixelColor(x, y);
    return darkest;
}

// Lightness runs from 0 to 255. The enabled caption must be nearly black (below 40), the disabled
// one clearly lighter (above 90), and the upper limit of 200 rejects a caption too pale to be
// read.
TEST_F(ItemFillersTest, ADisabledGroupBoxHasAGreyCaption) {
    QGroupBox box("Automation settings");
    box.resize(220, 60);
    SetGroupBoxEnabled(box, true);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_LT(DarkestCaptionPixel(box).lightness(), 40);
    SetGroupBoxEnabled(box, false);
    EXPECT_FALSE(box.isEnabled());
    const QColor disabled = DarkestCaptionPixel(box);
    EXPECT_GT(disabled.lightness(), 90);
    EXPECT_LT(disabled.lightness(), 200);
}

} // namespace
} // namespace kestrova::test
