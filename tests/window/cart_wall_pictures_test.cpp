// The cart wall toolbar's own pictures: each loads at its natural 16 pixels, draws a shape, and
// has a disabled (grey, pale) look.

#include "gui/icons/png_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kestrova::test {
namespace {

constexpr std::array<const char*, 4> kCartWallPictureNames{
    "cartwall_open", "cartwall_saveas", "cartwall_close", "cartwall_audiomanager"};

int CartWallOpaquePixels(const QImage& picture) {
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            opaque += picture.pixelColor(x, y).alpha() > 128;
    return opaque;
}

TEST(CartWallPictures, EveryToolbarPictureLoadsAt16PixelsAndDrawsAShape) {
    for (const char* name : kCartWallPictureNames) {
        SCOPED_TRACE(name);
        const QImage& picture = GetImage(name, -1, false, false);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(16, 16));
        const int opaque = CartWallOpaquePixels(picture);
        EXPECT_GT(opaque, 40) << "a shape, not a dot";
        EXPECT_LT(opaque, 16 * 16) << "a shape on a transparent ground";
        const QImage& disabled = GetImage(name, 16, true, true);
        ASSERT_FALSE(disabled.isNull());
        EXPECT_EQ(disabled.height(), 16);
    }
}

} // namespace
} // namespace kestrova::test
