/*
 * Checks how a named picture is found, cached, scaled and greyed. The tests write PNG files into a
 * temporary program folder with SaveIcon and read them back through GetImage, which can also
 * answer from an alias or a compiled-in resource. The store is a single instance that hands out
 * references to images it keeps, so a test that wants changed files to be seen under a name
 * already loaded calls Clear first. The later tests go on to image lists and buttons, which find
 * their pictures by the same names.
 */
#include "core/exceptions.h"
#include "core/resource_text.h"
#include "gui/icons/png_image_list.h"
#include "gui/icons/png_resize.h"
#include "icon_fixtures.h"
#include "support/test_files.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);  // :/png_set__16x16__actions__add
const QColor kGreen(0, 255, 0); // :/png_new
const QColor kYellow(255, 255, 0);

// One name=target pair per line, each ended by CR and LF. The resource length is sizeof minus one
// because the terminating zero of the literal is not part of the text.
const unsigned char kAliases[] = "old=new\r\nother=elsewhere\r\n";
const TResourceEntry kAliasResource[] = {{"pngaliases", "TEXT", kAliases, sizeof kAliases - 1}};

class PNGStoreTest : public ::testing::Test {
protected:
    // The alias text has to be registered before LoadPNGAliases can read it.
    void SetUp() override {
        RegisterResources(kAliasResource, 1);
        TPNGStore::Instance().LoadPNGAliases();
        UseProgramFolder(folder.Path());
    }
    void TearDown() override { UseProgramFolder(folder.Path()); }

    static QColor Centre(const QImage& image) {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    TTempFolder folder;
};

TEST_F(PNGStoreTest, AFileWinsOverTheCompiledInPicture) {
    EXPECT_EQ(Centre(GetImage("set__16x16__actions__add", -1, false, false)), kBlue);
    SaveIcon(folder.Path(), "set/16x16/actions/add", SolidImage(16, 16, kRed));
    // The first call left the blue picture in the store under this name, height and flags. Without
    // Clear the second call would get that entry and not look for the new file.
    TPNGStore::Instance().Clear();
    EXPECT_EQ(Centre(GetImage("set__16x16__actions__add", -1, false, false)), kRed);
}

TEST_F(PNGStoreTest, AnAliasServesOnlyWhenTheFileOfTheNameIsMissing) {
    EXPECT_EQ(TPNGStore::Instance().AliasOf("old"), "new");
    EXPECT_EQ(TPNGStore::Instance().AliasOf("OLD"), "new"); // a name list without regard to case
    struct TCase {
        const char* files; // which of old.png / new.png exist
        bool oldFile, newFile;
        QColor expected;
    };
    // With no file, "old" leads to "new" and its compiled-in green picture. With new.png alone the
    // alias still applies, and the file beats the resource. With both files old.png is found
    // directly and the alias plays no part.
    const TCase cases[] = {
        {"neither", false, false, kGreen}, // the resource of the alias
        {"new.png", false, true, kYellow},
        {"both", true, true, kRed},
    };
    for (const TCase& c : cases) {
        // Files of the round before would otherwise remain, and the result would no longer depend
        // on the two flags alone.
        std::filesystem::remove_all(folder.File("images"));
        if (c.oldFile)
            SaveIcon(folder.Path(), "old", SolidImage(8, 8, kRed));
        if (c.newFile)
            SaveIcon(folder.Path(), "new", SolidImage(8, 8, kYellow));
        // The three rounds ask for the same name with the same flags, so a cached image would
        // answer for the round before.
        TPNGStore::Instance().Clear();
        EXPECT_EQ(Centre(GetImage("old", -1, false, false)), c.expected) << c.files;
    }
}

TEST_F(PNGStoreTest, AMissingIconIsNotCachedAndLoadsOnceItAppears) {
    // The failed lookup must leave no entry behind: there is no Clear before the second call, so a
    // remembered null image would hide the file saved in between.
    EXPECT_TRUE(GetImage("appears_later", 16, false, false).isNull());
    SaveIcon(folder.Path(), "appears_later", SolidImage(16, 16, kRed));
    const QImage& image = GetImage("appears_later", 16, false, false);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(Centre(image), kRed);
}

TEST_F(PNGStoreTest, NamesAndFlagsAreSeparateCacheEntries) {
    SaveIcon(folder.Path(), "add", SolidImage(16, 16, kRed));
    // The address is kept, not a copy, so that the next line can tell a cache hit from a second
    // image with equal pixels.
    const QImage* lower = &GetImage("add", 16, false, false);
    EXPECT_EQ(&GetImage("add", 16, false, false), lower); // cached
    // The file turns yellow while the entry stays red, which shows below that loading other names
    // and flags did not refresh it.
    SaveIcon(folder.Path(), "add", SolidImage(16, 16, kYellow));
    // "Add" is another name: loaded again (the file system finds no "Add.png").
    EXPECT_TRUE(GetImage("Add", 16, false, false).isNull());
    EXPECT_EQ(Centre(*lower), kRed);
    const QImage& grey = GetImage("add", 16, true, false);
    EXPECT_NE(&grey, lower);
    const QColor g = Centre(grey);
    EXPECT_TRUE(g.red() == g.green() && g.green() == g.blue());
}

TEST_F(PNGStoreTest, ScalesRealPicturesToTheHeightAskedFor) {
    struct TCase {
        const char* name;
        QImage image;
        int height;
        QSize expected;
    };
    // The height decides and the width follows the proportions, while -1 asks for the natural
    // size. The pictures have one colour, so interpolation cannot change the centre.
    const TCase cases[] = {
        {"rgba32", SolidImage(32, 32, kRed), 16, {16, 16}},
        {"rgb30x20", SolidImage(30, 20, kRed, QImage::Format_RGB32), 15, {22, 15}}, // 22.5 -> 22
        {"natural", SolidImage(30, 20, kRed), -1, {30, 20}},
        {"same", SolidImage(30, 20, kRed), 20, {30, 20}},
    };
    for (const TCase& c : cases) {
        SaveIcon(folder.Path(), c.name, c.image);
        const QImage& image = GetImage(c.name, c.height, false, false);
        EXPECT_EQ(image.size(), c.expected) << c.name;
        EXPECT_EQ(Centre(image), kRed) << c.name;
    }
}

TEST_F(PNGStoreTest, ResamplesBilinearlyAsComputedByHand) {
    QImage diagonal(2, 2, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so all four are set: black on one diagonal, white on the
    // other.
    diagonal.setPixel(0, 0, qRgb(0, 0, 0));
    diagonal.setPixel(1, 1, qRgb(0, 0, 0));
    diagonal.setPixel(1, 0, qRgb(255, 255, 255));
    diagonal.setPixel(0, 1, qRgb(255, 255, 255));
    SaveIcon(folder.Path(), "diagonal", diagonal);
    QImage loaded(folder.File("images/diagonal.png").c_str());
    // The picture is resized in place. In the centre each white pixel weighs 1/3 * 2/3 = 2/9, so
    // together they give 4/9 of 255, cut to 113.
    ResizePNG(loaded, 3, 3);
    // Centre: sx = sy = 1/3; 255 * (2 * 1/3 * 2/3) = 113.3.
    EXPECT_EQ(qRed(loaded.pixel(1, 1)), 113);
    EXPECT_EQ(qRed(loaded.pixel(0, 0)), 0);
}

TEST_F(PNGStoreTest, APictureOnePixelWideTakesItsOneColumn) {
    QImage column(1, 8, QImage::Format_ARGB32);
    // Red grows by 30 per row up to 210 and still fits a byte. Green and blue are constant, so a
    // value read from outside the column would show up in them.
    for (int y = 0; y < 8; ++y)
        column.setPixel(0, y, qRgba(y * 30, 100, 200, 255));
    SaveIcon(folder.Path(), "column", column);
    const QImage& image = GetImage("column", 16, false, false);
    ASSERT_EQ(image.size(), QSize(2, 16));
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(image.pixel(0, y), image.pixel(1, y)) << y;
        EXPECT_EQ(qGreen(image.pixel(0, y)), 100);
        EXPECT_EQ(qBlue(image.pixel(0, y)), 200);
    }
    EXPECT_EQ(qRed(image.pixel(0, 0)), 0);
}

TEST_F(PNGStoreTest, APalettePictureScalesThroughQt) {
    QImage palette = SolidImage(20, 20, kRed).convertToFormat(QImage::Format_Indexed8);
    SaveIcon(folder.Path(), "palette", palette);
    QImage loaded(folder.File("images/palette.png").c_str());
    ASSERT_EQ(loaded.format(), QImage::Format_Indexed8); // really a palette PNG
    // ResizePNG refuses palette pictures, yet GetImage below delivers one at half the size, so it
    // must scale this format another way.
    EXPECT_THROW(ResizePNG(loaded, 10, 10), Exception);
    const QImage& image = GetImage("palette", 10, false, false);
    EXPECT_EQ(image.size(), QSize(10, 10));
    EXPECT_EQ(Centre(image), kRed);
}

TEST_F(PNGStoreTest, TheDisabledListIsGreyAndPale) {
    QImage colourful(16, 16, QImage::Format_ARGB32);
    // Red and green reach 240, blue runs from 255 down to 135 and alpha from 255 down to 105.
    // Nothing wraps, and no pixel is fully transparent, which could lose its colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            colourful.setPixel(x, y, qRgba(x * 16, y * 16, 255 - x * 8, 255 - y * 10));
    SaveIcon(folder.Path(), "colourful", colourful);
    std::unique_ptr<TPNGImageList> images, disabled;
    CreatePNGImageLists(16, nullptr, {"colourful"}, images, disabled);
    ASSERT_EQ(disabled->Count(), 1);
    const QImage normal = images->Image(0).convertToFormat(QImage::Format_ARGB32);
    const QImage grey = disabled->Image(0).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            QRgb n = normal.pixel(x, y), g = grey.pixel(x, y);
            ASSERT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)) << x << "," << y;
            // Pixel (0, 0) is pure blue: 0.114 * 255 = 29.07 gives grey 29, and its alpha 255
            // becomes 127. In the last row alpha 105 becomes 105 * 127 / 255 = 52.
            EXPECT_EQ(qRed(g), std::lround(0.299 * qRed(n) + 0.587 * qGreen(n) + 0.114 * qBlue(n)));
            EXPECT_EQ(qAlpha(g), qAlpha(n) * 127 / 255);
        }
}

TEST_F(PNGStoreTest, ImageListsTakeTheTemplateFirst) {
    SaveIcon(folder.Path(), "one", SolidImage(16, 16, kRed));
    SaveIcon(folder.Path(), "two", SolidImage(32, 32, kYellow));
    auto base = CreatePNGImageList(16, nullptr, {"one"}, false, false);
    // The template's picture comes first, then the names in order. A name without a picture still
    // takes a place with a null image, so the indexes of the others do not shift.
    auto list = CreatePNGImageList(16, base.get(), {"two", "missing"}, false, false);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(Centre(list->Image(0)), kRed);
    EXPECT_EQ(list->Image(1).size(), QSize(16, 16));
    EXPECT_TRUE(list->Image(2).isNull());
    QPushButton button;
    SetBitBtnPNG(&button, "two");
    EXPECT_EQ(button.iconSize(), QSize(32, 32));
    EXPECT_FALSE(button.icon().isNull());
}

} // namespace
} // namespace kestrova::test
