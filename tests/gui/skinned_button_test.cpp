/*
 * Paints a skinned button in a real window and reads single pixels of the result. The background
 * colour tells which of the five states was drawn, and the pixel in the middle tells which glyph
 * list was used. Hovering is produced by moving the mouse within the window, so the tests wait
 * until the button has noticed it before grabbing.
 */
#include "gui/icons/png_image_list.h"
#include "gui/qt_colors.h"
#include "gui/widgets/button_skin.h"
#include "gui/widgets/skinned_button.h"
#include "gui_test_support.h"
#include "icon_fixtures.h"
#include "support/test_files.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// A window with one skinned button whose five states have backgrounds of their own, and a
// red normal glyph against a grey disabled one.
class SkinnedButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseProgramFolder(folder.Path());
        SaveIcon(folder.Path(), "glyph", SolidImage(16, 16, QColor(255, 0, 0)));
        CreatePNGImageLists(16, nullptr, {"glyph"}, images, disabledImages);
        // Greys, so that the pale grey glyph stays grey on them.
        const TColor backgrounds[] = {0x101010, 0x303030, 0x505050, 0x707070, 0x909090};
        // The states are taken as numbers from 0, so the array above needs one colour for each of
        // them.
        for (int s = 0; s < kButtonStateCount; ++s)
            skin.SetColor(static_cast<TButtonState>(s), backgrounds[s]);
        window.resize(200, 100);
        button = new TSkinnedButton(&window);
        button->setGeometry(10, 10, 80, 40);
        button->SetImageIndex(0);
        button->SetSkin(&skin, images.get(), disabledImages.get());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { UseProgramFolder(folder.Path()); }

    QImage Grab() { return button->grab().toImage(); }
    // A pixel near the corner, well away from the glyph, which is sampled at (40, 20) on the 80 by
    // 40 button.
    static TColor Background(const QImage& image) { return QColorToColor(image.pixelColor(3, 3)); }
    static QColor Glyph(const QImage& image) {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    TTempFolder folder;
    // The button is given pointers to the skin and the lists. They are declared before the window,
    // so the window and its button are destroyed first.
    TALButtonSkin skin;
    std::unique_ptr<TPNGImageList> images, disabledImages;
    QWidget window;
    TSkinnedButton* button = nullptr;
};

TEST_F(SkinnedButtonTest, PaintsTheBackgroundOfEachState) {
    EXPECT_EQ(Background(Grab()), skin.GetColor(bsInactive));
    // The button covers x 10 to 89 and y 10 to 49 of the window. (50, 30) lies inside, and (150,
    // 80) further down lies outside.
    QTest::mouseMove(&window, QPoint(50, 30));
    ASSERT_TRUE(ProcessEventsUntil([&] { return button->IsMouseOver(); }));
    EXPECT_EQ(Background(Grab()), skin.GetColor(bsInactiveHover));
    button->SetActive(true);
    EXPECT_EQ(Background(Grab()), skin.GetColor(bsActiveHover));
    QTest::mouseMove(&window, QPoint(150, 80));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !button->IsMouseOver(); }));
    EXPECT_EQ(Background(Grab()), skin.GetColor(bsActive));
}

TEST_F(SkinnedButtonTest, ADisabledActiveButtonKeepsTheActiveLookAndTheNormalGlyph) {
    button->SetActive(true);
    button->setEnabled(false);
    QImage image = Grab();
    // Active wins over disabled, for the background as well as the glyph. The disabled look
    // appears only after the button stops being active.
    EXPECT_EQ(Background(image), skin.GetColor(bsActive));
    EXPECT_EQ(Glyph(image), QColor(255, 0, 0));

    button->SetActive(false);
    image = Grab();
    EXPECT_EQ(Background(image), skin.GetColor(bsDisabled));
    const QColor glyph = Glyph(image);
    EXPECT_TRUE(glyph.red() == glyph.green() && glyph.green() == glyph.blue())
        << glyph.name().toStdString();
    EXPECT_NE(glyph, QColor(255, 0, 0));
}

} // namespace
} // namespace kestrova::test
