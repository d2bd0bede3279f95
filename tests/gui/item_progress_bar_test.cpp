/*
 * Paints the progress bar of a playlist item into a small in-memory image and compares runs of
 * pixels with the expected colours. The fixture tests set cue points on an item and a position on
 * a fake source, paint with DrawItemProgressBar and check rows with ExpectRun. With 100 inner
 * pixels for 100 s, one pixel stands for one second of the whole item; for a shorter span, such as
 * a ramp or a hook, the columns read as percentages. The last test paints the busy wheel the same
 * way and samples two spokes and the hub.
 */
#include "core/factory.h"
#include "gui/qt_colors.h"
#include "gui/widgets/busy_wheel.h"
#include "gui/widgets/item_progress_bar.h"
#include "playlist/cueable_playlist_item.h"
#include "support/fake_playback_device.h"
#include "support/test_instance.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class TBarCueableItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TBarCueableItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "BarCueable"; }
};
KESTROVA_CLASS_IMPL(TBarCueableItem)

class TBarPlainItem : public TPlaylistItem {
    KESTROVA_CLASS(TBarPlainItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "BarPlain"; }
};
KESTROVA_CLASS_IMPL(TBarPlainItem)

// Ten distinct colours, one per role.
TProgressBarColors DistinctColors() {
    TProgressBarColors c;
    c.Idle = 0x101010;
    c.Border = 0x000000;
    c.IdleBorder = 0x202020;
    c.Elapsed = 0x0000FF;
    c.Remain = 0x00FF00;
    c.Outro = 0xFF0000;
    c.Ramp1 = 0x00FFFF;
    c.Ramp2 = 0xFF00FF;
    c.Ramp3 = 0xFFFF00;
    c.ElapsedRamp = 0x808080;
    return c;
}

// A 102 x 12 picture (inner width 100) of an item of 100 s.
class ItemProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is built on the instance and then handed to it as a raw pointer, so the
        // fixture stays its owner. Both have to be in place before New makes the item.
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        item = New<TBarCueableItem>(Inst());
        item->SetDuration(100);
        source = MakeRef<TFakeAudioSource>(100);
    }
    void TearDown() override {
        // The item goes first, because the wait only succeeds once the fixture holds the last
        // reference to the instance. The factory is detached last: its unique_ptr is destroyed
        // before the instance, which would otherwise keep a pointer to a dead factory.
        item.Reset();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000));
        instance->SetFactory(nullptr);
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // A null which means the fixture's own item, so a missing item cannot be painted through this
    // helper; the idle test calls DrawItemProgressBar itself for that.
    QImage Draw(TProgressBarOptions options, bool hookMode = false, IPlaylistItem* which = nullptr,
                bool doubleBuffered = false) {
        QImage image(102, 12, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawItemProgressBar(which ? which : item.get(), instance.get(), source.get(),
                            doubleBuffered, hookMode, options, colors, image.rect(), painter);
        return image;
    }
    static TColor At(const QImage& image, int x, int y) {
        return QColorToColor(image.pixelColor(x, y));
    }
    // The colour of each pixel of row y from x to last (inclusive) is color.
    static void ExpectRun(const QImage& image, int y, int first, int last, TColor color,
                          const char* what) {
        // A failed ASSERT leaves only this helper, so each run reports its first wrong pixel and
        // the test goes on with the next run.
        for (int x = first; x <= last; ++x)
            ASSERT_EQ(At(image, x, y), color) << what << " at " << x << "," << y;
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TBarCueableItem> item;
    TRef<TFakeAudioSource> source;
    TProgressBarColors colors = DistinctColors();
};

TEST_F(ItemProgressBarTest, AnItemWithoutRampsShowsOnlyTheMainBar) {
    // 25 of 100 s fill columns 1 to 25; columns 0 and 101 belong to the frame. The ramp options
    // change nothing while the item has no ramp.
    source->Position = 25;
    QImage image = Draw({pboRamp, pboSplit});
    ExpectRun(image, 0, 0, 101, colors.Border, "frame");
    ExpectRun(image, 5, 1, 25, colors.Elapsed, "elapsed");
    ExpectRun(image, 5, 26, 100, colors.Remain, "remain");
}

TEST_F(ItemProgressBarTest, TheRampBarCountsTowardsTheRamp) {
    // 4 of the 10 s up to the ramp are 40 %, so the ramp bar is filled to column 40, while the
    // main bar below measures the same position against 100 s and stops at column 4.
    item->SetCuePosition(ptRamp1, 10);
    source->Position = 4;
    QImage split = Draw({pboRamp, pboSplit});
    ExpectRun(split, 3, 1, 40, colors.ElapsedRamp, "elapsed ramp");
    ExpectRun(split, 3, 41, 100, colors.Ramp1, "ramp 1");
    ExpectRun(split, 6, 1, 100, colors.Border, "the frame between both bars");
    ExpectRun(split, 9, 1, 4, colors.Elapsed, "main bar");
    ExpectRun(split, 9, 5, 100, colors.Remain, "main bar");

    // Without pboSplit the ramp bar takes the whole height, so row 9, which showed the main bar
    // before, now shows the ramp.
    QImage alone = Draw({pboRamp});
    ExpectRun(alone, 9, 1, 40, colors.ElapsedRamp, "elapsed ramp, whole area");
    ExpectRun(alone, 9, 41, 100, colors.Ramp1, "ramp 1, whole area");

    EXPECT_EQ(Draw({pboRamp, pboSplit}, false, nullptr, true), split); // double buffered

    // A position equal to the ramp already counts as past it: row 3 changes to the main bar, with
    // 10 of 100 s elapsed.
    source->Position = 10;
    QImage after = Draw({pboRamp, pboSplit});
    ExpectRun(after, 3, 1, 10, colors.Elapsed, "only the main bar at the ramp");
    ExpectRun(after, 3, 11, 100, colors.Remain, "only the main bar at the ramp");
}

TEST_F(ItemProgressBarTest, RampsPaintTheirBandsInOrder) {
    // The bar spans the 10 s up to the last ramp, 10 pixels per second: the ramps end at columns
    // 20, 50 and 100, and the position of 1 s at column 10.
    item->SetCuePosition(ptRamp1, 2);
    item->SetCuePosition(ptRamp2, 5);
    item->SetCuePosition(ptRamp3, 10);
    source->Position = 1;
    QImage image = Draw({pboRamp});
    ExpectRun(image, 5, 1, 10, colors.ElapsedRamp, "elapsed");
    ExpectRun(image, 5, 11, 20, colors.Ramp1, "to ramp 1");
    ExpectRun(image, 5, 21, 50, colors.Ramp2, "to ramp 2");
    ExpectRun(image, 5, 51, 100, colors.Ramp3, "to ramp 3");

    source->Position = 3; // nearest: from ramp 1 (2 s) to ramp 2 (5 s)
    QImage nearest = Draw({pboRamp, pboNearestRamp});
    // One of the 3 s between the two ramps has passed, a third of the width, which gives 33 whole
    // columns.
    ExpectRun(nearest, 5, 1, 33, colors.ElapsedRamp, "nearest, elapsed");
    ExpectRun(nearest, 5, 34, 100, colors.Ramp2, "nearest, to ramp 2");
}

TEST_F(ItemProgressBarTest, HookModeSpansTheHook) {
    // The hook runs from 20 to 60 s, so at 30 s 10 of its 40 s have passed: 25 columns.
    item->SetCuePosition(ptHookIn, 20);
    item->SetCuePosition(ptHookOut, 60);
    item->SetCuePosition(ptHookFade, 40);
    source->Position = 30;
    QImage hook = Draw({}, true);
    ExpectRun(hook, 5, 1, 25, colors.Elapsed, "hook");
    ExpectRun(hook, 5, 26, 100, colors.Remain, "hook");
    // With this option the hook ends at its fade at 40 s. The same 10 s are now half of a 20 s
    // span: 50 columns.
    instance->SetOptions(TGlobalOptions{goFadeOutEffectiveEnd});
    QImage faded = Draw({}, true);
    ExpectRun(faded, 5, 1, 50, colors.Elapsed, "hook up to the fade");
    ExpectRun(faded, 5, 51, 100, colors.Remain, "hook up to the fade");
}

TEST_F(ItemProgressBarTest, TheOutroTakesTheLastPart) {
    item->SetCuePosition(ptOutro, 80);
    QImage image = Draw({});
    ExpectRun(image, 5, 1, 80, colors.Remain, "before the outro");
    ExpectRun(image, 5, 81, 100, colors.Outro, "outro");
}

TEST_F(ItemProgressBarTest, WithoutACueableItemAndSourceTheBarIsIdle) {
    auto plain = New<TBarPlainItem>(Inst());
    // Both cases paint directly, as Draw would replace the null item. The image is not filled
    // beforehand, so the checked rows rest on the painting alone.
    for (IPlaylistItem* which : {static_cast<IPlaylistItem*>(plain.get()),
                                 static_cast<IPlaylistItem*>(nullptr)}) {
        QImage image(102, 12, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawItemProgressBar(which, instance.get(), source.get(), false, false, {pboRamp}, colors,
                            image.rect(), painter);
        ExpectRun(image, 0, 0, 101, colors.IdleBorder, "idle frame");
        ExpectRun(image, 5, 1, 100, colors.Idle, "idle");
    }
    // The item is cueable here, but the source is not, and that alone is enough for the idle
    // colours.
    source->Cueable = false;
    QImage image = Draw({});
    ExpectRun(image, 5, 1, 100, colors.Idle, "a source without position");
}

TEST(BusyWheelTest, ShadesTheSpokesByPhase) {
    struct TCase {
        int phase, right, up;
    };
    // The greys fit 32 + 12 * ((phase + k) mod 12), with k = 0 for the right spoke and 3 for the
    // upper one. At phase 11 the right spoke reaches 32 + 132 = 164, while the upper one has
    // wrapped round to 32 + 24 = 56.
    for (const TCase& c : {TCase{0, 32, 68}, TCase{1, 44, 80}, TCase{11, 164, 56}}) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawBusyWheel(painter, QPoint(32, 32), 24, c.phase);
        painter.end();
        // Both samples lie 18 pixels from the centre, one to the right and one straight up.
        EXPECT_EQ(image.pixelColor(50, 32), QColor(c.right, c.right, c.right)) << c.phase;
        EXPECT_EQ(image.pixelColor(32, 14), QColor(c.up, c.up, c.up)) << c.phase;
        EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::white)); // the hub stays free
    }
}

} // namespace
} // namespace kestrova::test
