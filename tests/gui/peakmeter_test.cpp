/*
 * Drives a peak meter with a fake level source and a manual clock, so that the decay and the
 * overload hold can be checked tick by tick. A step moves the clock by 50 ms and runs one tick,
 * which takes the source's levels; the tests then look at the stored decibel values or at single
 * pixels of the rendered image. Along a 100 px bar, segments lie 2 px apart, and an overload box
 * sits at the end unless it is switched off.
 */
#include "core/gain.h"
#include "gui/meters/peak_levels.h"
#include "gui/meters/peakmeter.h"
#include "gui_test_support.h"
#include "meter_fixtures.h"
#include "support/instance_fixture.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Colours hold red in the low byte, so 0x0000FF is red and 0x00FFFF yellow.
constexpr TColor kGrey = 0x808080, kBlack = 0, kGreen = 0x00FF00, kYellow = 0x00FFFF,
                 kRed = 0x0000FF;

// A meter on the manual clock with one fake source; Tick is what its 50 ms timer runs.
class PeakmeterTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory&) override {}
    void SetUp() override {
        TInstanceFixture::SetUp();
        source = New<TFakeLevelInfo>(Inst());
        meter = std::make_unique<TPeakmeter>(nullptr, Inst());
        meter->resize(104, 12); // one horizontal bar 100 px long, 8 px high
    }
    void TearDown() override {
        meter.reset();
        source.Reset();
        TInstanceFixture::TearDown();
    }
    void Connect(int channels, TLevelArray levels) {
        // The source is filled before it is handed over, since the meter takes its channel count
        // from it.
        source->Channels = channels;
        source->Levels = std::move(levels);
        meter->SetLevelInfo(TRef<ILevelInfo>(source.get()));
    }
    void Step() {
        clock.Advance(50);
        meter->Tick();
    }
    // Asks by the current clock without a tick, so a hold can run out between ticks.
    bool Overloaded() { return meter->Levels().IsOverloaded(0, TickCount64()); }
    // Colour of horizontal segment i (1-based) of the bar starting at top.
    TColor Segment(const QImage& image, int i, int y = 5) {
        return PixelAt(image, 2 + (i - 1) * 2, y);
    }
    int LitSegments(const QImage& image, int n) {
        int lit = 0;
        // Counts whatever is not grey, so n must not exceed the segments of the bar: a black gap
        // pixel would count as lit.
        for (int i = 1; i <= n; ++i)
            lit += Segment(image, i) != kGrey;
        return lit;
    }

    TRef<TFakeLevelInfo> source;
    std::unique_ptr<TPeakmeter> meter;
};

TEST_F(PeakmeterTest, FallingLevelDecaysTwoThirdsOfADecibelPerTickUntilSilence) {
    Connect(1, {1.0f});
    Step();
    EXPECT_FLOAT_EQ(meter->Levels().Level(0), 0.0f);
    source->Levels = {0.0f};
    for (int tick = 1; tick <= 20; ++tick) {
        Step();
        EXPECT_NEAR(meter->Levels().Level(0), -tick * 2.0 / 3.0, 1e-3) << "tick " << tick;
    }
    EXPECT_NEAR(meter->Levels().Level(0), -13.333, 1e-3); // one second
    // The 20 ticks above count too; the limit of 2000 ends the loop if the level does not reach
    // the floor.
    int ticks = 20;
    while (meter->Levels().Level(0) > -999.0f && ticks < 2000) {
        Step();
        ++ticks;
    }
    EXPECT_EQ(ticks, 1499); // 999 dB at 2/3 dB a tick, the last step cut at -999
    Step();
    EXPECT_FLOAT_EQ(meter->Levels().Level(0), -999.0f);
}

TEST_F(PeakmeterTest, OverloadBoxHoldsForOneSecondAfterTheLastOverload) {
    Connect(1, {1.05f});
    Step();
    EXPECT_TRUE(Overloaded());
    EXPECT_EQ(PixelAt(meter->Render(), 100, 5), kRed);
    source->Levels = {0.5f};
    for (int i = 0; i < 20; ++i)
        Step(); // 1000 ms after the overload
    EXPECT_TRUE(Overloaded());
    EXPECT_EQ(PixelAt(meter->Render(), 100, 5), kRed);
    // The hold includes its 1000th millisecond and ends at 1001; no tick runs here, so the drawing
    // itself goes by the clock.
    clock.Advance(1);
    EXPECT_FALSE(Overloaded());
    EXPECT_EQ(PixelAt(meter->Render(), 100, 5), kGrey);
}

TEST_F(PeakmeterTest, FullScaleExactlyIsNoOverload) {
    Connect(1, {1.0f});
    Step();
    EXPECT_FALSE(Overloaded());
    EXPECT_EQ(PixelAt(meter->Render(), 100, 5), kGrey);
}

TEST(PeakLevels, NeverOverloadedStaysDarkEvenNearTickZero) {
    TPeakLevels levels;
    levels.SetChannelCount(1);
    // A start value of 0 for the last overload would make ticks 10 and 999 look like part of a
    // hold, although no level has passed 1.0.
    levels.Update({0.5f}, 10);
    EXPECT_FALSE(levels.IsOverloaded(0, 10));
    EXPECT_FALSE(levels.IsOverloaded(0, 999));
    // An overload at tick 0 itself still counts.
    levels.Update({2.0f}, 0);
    EXPECT_TRUE(levels.IsOverloaded(0, 0));
    EXPECT_TRUE(levels.IsOverloaded(0, 1000));
    EXPECT_FALSE(levels.IsOverloaded(0, 1002));
}

TEST_F(PeakmeterTest, FailingOrEmptySourceCountsAsNoLevels) {
    Connect(1, {1.0f});
    Step();
    source->Raise = true;
    Step();
    // A source that fails and one that is unavailable both let the level fall as silence does, by
    // 2/3 dB a tick.
    EXPECT_NEAR(meter->Levels().Level(0), -2.0 / 3.0, 1e-4);
    source->Raise = false;
    source->Available = false;
    Step();
    EXPECT_NEAR(meter->Levels().Level(0), -4.0 / 3.0, 1e-4);
    meter->SetLevelInfo(nullptr);
    EXPECT_EQ(meter->ChannelCount(), 0);
}

TEST_F(PeakmeterTest, LevelInfoChangeRereadsTheChannelCount) {
    Connect(2, {1.0f, 1.0f});
    Step();
    EXPECT_EQ(meter->ChannelCount(), 2);
    meter->resize(104, 30);
    source->Channels = 4;
    // The notification takes effect through the event loop, so the test waits for the new count.
    // The levels are then back at -999, also for the two channels that stood at 0 dB.
    source->Notify("LEVELINFO_CHANGE");
    ASSERT_TRUE(ProcessEventsUntil([&] { return meter->ChannelCount() == 4; }));
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(meter->Levels().Level(c), -999.0f);
    // Bars of (30 - 4 - 6) / 4 = 5 px, one below the other, 2 px apart.
    const QImage& image = meter->Render();
    for (int c = 0; c < 4; ++c) {
        const int top = 2 + c * 7;
        EXPECT_EQ(PixelAt(image, 2, top), kGrey) << "bar " << c;
        EXPECT_EQ(PixelAt(image, 2, top + 4), kGrey) << "bar " << c;
        if (c < 3) {
            EXPECT_EQ(PixelAt(image, 2, top + 5), kBlack) << "gap below bar " << c;
        }
    }
}

TEST_F(PeakmeterTest, FullScaleLightsGreenThenYellowSegments) {
    Connect(1, {1.0f});
    Step();
    const QImage& image = meter->Render();
    // Yellow starts at -6 dB and segment i stands for i/47 of the scale, so segment 39 is the last
    // green one and 40 the first yellow.
    EXPECT_EQ(ScaleToDB(39.0 / 47) < -6, true);
    EXPECT_EQ(ScaleToDB(40.0 / 47) >= -6, true);
    for (int i = 1; i <= 47; ++i)
        EXPECT_EQ(Segment(image, i), i < 40 ? kGreen : kYellow) << "segment " << i;
    EXPECT_EQ(PixelAt(image, 3, 5), kBlack);          // between segments 1 and 2
    EXPECT_EQ(PixelAt(image, 2 + 47 * 2, 5), kBlack); // the gap before the box
    EXPECT_EQ(PixelAt(image, 98, 5), kGrey);          // the dark overload box from x 98
    EXPECT_EQ(PixelAt(image, 5, 1), kBlack);          // above the bar
    // Through the widget's own painting as well.
    const QImage shown = meter->grab().toImage();
    EXPECT_EQ(PixelAt(shown, 2, 5), kGreen);
    EXPECT_EQ(PixelAt(shown, 2 + 46 * 2, 5), kYellow);
}

TEST_F(PeakmeterTest, MinusTwentyDecibelsLightsTwentyThreeSegments) {
    Connect(1, {static_cast<float>(DBToLinear(-20))});
    Step();
    EXPECT_EQ(LitSegments(meter->Render(), 47), 23);
    // Without the overload box the segments take the whole bar.
    meter->SetOptions({pmoVisible});
    const QImage& image = meter->Render();
    // Without the box 100 px hold 50 segments instead of 47, and the 50th starts at 2 + 49 x 2 =
    // 100.
    EXPECT_EQ(Segment(image, 50), kGrey);
    EXPECT_EQ(PixelAt(image, 100, 5), kGrey); // segment 50 of 50, unlit
}

TEST_F(PeakmeterTest, WithoutChannelsAllGreyWithoutSourceAllUnlit) {
    const QImage& empty = meter->Render();
    for (QPoint p : {QPoint(0, 0), QPoint(2, 5), QPoint(3, 5), QPoint(103, 11)})
        EXPECT_EQ(PixelAt(empty, p.x(), p.y()), kGrey);
    meter->SetChannelCount(1);
    const QImage& unlit = meter->Render();
    EXPECT_EQ(PixelAt(unlit, 0, 0), kBlack);
    EXPECT_EQ(LitSegments(unlit, 47), 0);
    EXPECT_EQ(PixelAt(unlit, 3, 5), kBlack);
}

TEST_F(PeakmeterTest, InactiveDrawsEverythingDark) {
    Connect(1, {1.05f});
    Step();
    meter->SetInactive(true);
    const QImage& image = meter->Render();
    EXPECT_EQ(LitSegments(image, 47), 0);
    EXPECT_EQ(PixelAt(image, 100, 5), kGrey);
    // Being inactive changes the drawing, not the levels: the overload from the one step is still
    // held and shows again without a new tick.
    meter->SetInactive(false);
    EXPECT_EQ(PixelAt(meter->Render(), 100, 5), kRed);
}

TEST_F(PeakmeterTest, VerticalBarsGrowFromTheBottom) {
    meter->resize(12, 104);
    meter->SetVertical(true);
    Connect(1, {static_cast<float>(DBToLinear(-20))});
    Step();
    const QImage& image = meter->Render();
    // Segment i starts (i - 1) x 2 px above the bar's bottom row 101.
    auto segment = [&](int i) { return PixelAt(image, 5, 101 - (i - 1) * 2); };
    EXPECT_EQ(segment(1), kGreen);
    EXPECT_EQ(segment(23), kGreen);
    EXPECT_EQ(segment(24), kGrey);
    EXPECT_EQ(PixelAt(image, 5, 100), kBlack); // between segments 1 and 2
    EXPECT_EQ(PixelAt(image, 5, 2), kGrey);    // the overload box at the top
}

TEST_F(PeakmeterTest, BrokenSkinSizesPaintNoSegments) {
    Connect(1, {1.0f});
    Step();
    // With a pitch of 0 no segment is painted, not even an unlit one: the pixel where segment 1
    // would start is black.
    meter->Skin().SetSize(pmsPitch, 0);
    const QImage& image = meter->Render();
    EXPECT_EQ(PixelAt(image, 2, 5), kBlack);
    EXPECT_EQ(PixelAt(image, 100, 5), kGrey); // the box still shows
    // The pitch is restored so that the size alone matters next: edges of 2 px on both sides leave
    // nothing of 3.
    meter->Skin().SetSize(pmsPitch, 2);
    meter->resize(3, 3); // no room for a bar at all
    const QImage& tiny = meter->Render();
    EXPECT_EQ(PixelAt(tiny, 1, 1), kBlack);
}

} // namespace
} // namespace kestrova::test
