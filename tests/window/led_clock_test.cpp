// The LED clock: its face computed for a 300 x 300 control (checked against numbers worked out
// by hand from the face's rules), then the widget as a real window on the offscreen platform,
// probed on grabs, and its repaints on the instance's stopped clock.

#include "support/instance_fixture.h"

#include "core/date_time.h"
#include "gui/qt_colors.h"
#include "window/led_clock.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace kestrova::test {
namespace {

// Checks the clock in two layers. LEDClockFace turns a size and a time into dot positions without
// any widget, and its results are compared with fixed numbers; the widget tests then compute the
// same face again and look for its dots in a grab of the real window. Time stands still in
// between: the widget's timer is stopped and the instance's clock is fixed, so a new time shows
// only after SetFixedNow or SetTimeCorrection followed by Tick.
TDateTime LedClockTestTime(int hour, int minute, int second, int milliSecond = 0) {
    return EncodeDateTime(TDateTimeParts{2026, 3, 2, hour, minute, second, milliSecond});
}

// An exact match of both coordinates, so a dot that is one pixel off counts as missing.
bool LedClockHasDot(const std::vector<TLEDDot>& dots, TLEDDot dot) {
    return std::find(dots.begin(), dots.end(), dot) != dots.end();
}

TEST(LedClockFaceTest, TheFaceOfA300PixelControlAt0905) {
    const TLEDClockFace face = LEDClockFace(300, 300, 9, 5, 0);
    EXPECT_EQ(face.Radius, 140);
    EXPECT_EQ(face.DigitWidth, 56);
    EXPECT_EQ(face.DigitHeight, 84);
    EXPECT_EQ(face.DotSize, 8);
    ASSERT_EQ(face.HourMarks.size(), 12u);
    struct Mark {
        int k;
        TLEDDot at;
    };
    // Marks run clockwise from three o'clock, as y grows downwards. Positions are a dot's top left
    // corner: for mark 0 the centre 150 plus the radius 140 is 290, less half a dot of 8 gives
    // 286. Mark 9 has X 145 where mark 3 has 146, so the face must not be taken as exactly
    // symmetrical.
    for (const Mark& mark : {Mark{0, {286, 146}}, Mark{3, {146, 286}}, Mark{6, {6, 146}},
                             Mark{9, {145, 6}}}) {
        SCOPED_TRACE(mark.k);
        EXPECT_EQ(face.HourMarks[mark.k], mark.at);
    }
    ASSERT_EQ(face.Seconds.size(), 1u);
    // Second 0 is at the top, one dot size inside the hour marks: mark 9 has Y 6, and 6 + 8 = 14.
    EXPECT_EQ(face.Seconds[0], (TLEDDot{146, 14}));
    EXPECT_EQ(face.Colon[0], (TLEDDot{151, 133}));
    EXPECT_EQ(face.Colon[1], (TLEDDot{145, 166}));
    EXPECT_EQ(face.DigitTop, 108);
    // Digits of a pair stand one digit width apart, 32 + 56 = 88 and 155 + 56 = 211. The hours end
    // at 88 + 56 = 144, which leaves 11 pixels for the colon before 155.
    EXPECT_EQ(face.DigitLefts, (std::array<int, 4>{32, 88, 155, 211}));
    EXPECT_EQ(face.Digits, (std::array<int, 4>{0, 9, 0, 5}));
    // 0 and 9 light six segments of four dots each, 5 five.
    EXPECT_EQ(face.DigitDots.size(), 24u + 24u + 24u + 20u);
    // The first zero (left 32, v 47, u 80): its bars and first column dots, the slant d/8 per row.
    for (TLEDDot dot : {TLEDDot{46, 108}, TLEDDot{56, 108}, TLEDDot{65, 108}, TLEDDot{74, 108},
                        TLEDDot{36, 188}, TLEDDot{46, 188}, TLEDDot{55, 188}, TLEDDot{64, 188},
                        TLEDDot{41, 116}, TLEDDot{78, 116}}) {
        SCOPED_TRACE(std::to_string(dot.X) + "," + std::to_string(dot.Y));
        EXPECT_TRUE(LedClockHasDot(face.DigitDots, dot));
    }
    // Its middle bar stays dark; the nine's is lit (left 88: 0.5 * 47 / 5 + 88 + 5 = 97.7).
    EXPECT_FALSE(LedClockHasDot(face.DigitDots, TLEDDot{41, 148}));
    EXPECT_TRUE(LedClockHasDot(face.DigitDots, TLEDDot{97, 148}));
}

TEST(LedClockFaceTest, TheSecondsRingGrowsWithTheSecondAndDigitsAboveNineDrawNothing) {
    struct Case {
        int second;
        size_t dots;
    };
    // The ring holds the dots from second 0 up to and including the current one, hence one more
    // than the second's number.
    for (const Case& c : {Case{0, 1}, Case{29, 30}, Case{59, 60}}) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(LEDClockFace(300, 300, 23, 59, c.second).Seconds.size(), c.dots);
    }
    // The first argument is a set of segments and not the digit itself: 0 lights none, while the
    // tests below pass 1 for the top bar alone and 8 for the middle bar alone.
    EXPECT_TRUE(LEDDigitDots(0, 8, 84, 56, 0, 0).empty());
    // At 40 x 40 the dot size comes out as 0, so there is nothing to draw; the tiny control test
    // below relies on this.
    EXPECT_EQ(LEDClockFace(40, 40, 12, 0, 0).DotSize, 0);
}

class LedClockWidgetTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory&) override {}
    void TearDown() override {
        // The widget was made with the instance, so it is destroyed before the base class takes
        // the instance down.
        clockWidget.reset();
        TInstanceFixture::TearDown();
    }

    // The time is fixed before the widget exists and its timer stopped right after, so no tick of
    // its own can add a repaint or change the picture. The window is exposed before the closing
    // Tick, which brings the face to the given time. A failed wait is only an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    TLEDClock& ShowClock(int width, int height, TDateTime now) {
        instance->SetFixedNow(now);
        clockWidget = std::make_unique<TLEDClock>(nullptr, Inst());
        clockWidget->Timer()->stop();
        clockWidget->resize(width, height);
        clockWidget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(clockWidget.get()));
        clockWidget->Tick();
        return *clockWidget;
    }

    static QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    std::unique_ptr<TLEDClock> clockWidget;
};

TEST_F(LedClockWidgetTest, EveryDotOfTheFaceIsPaintedAndTheDarkSegmentsShowTheBackground) {
    TLEDClock& widget = ShowClock(300, 300, LedClockTestTime(9, 5, 0));
    widget.SetBackgroundColor(0x202020);
    widget.SetDotColor(0x00FF00);
    const QImage image = widget.grab().toImage();
    const TLEDClockFace face = LEDClockFace(300, 300, 9, 5, 0);
    // Half a dot in from its corner, (8 - 1) / 2 = 3, which probes near the middle and away from
    // the blended edge: the dot at 286,146 is read at 289,149.
    const int half = (face.DotSize - 1) / 2;
    std::vector<TLEDDot> all = face.HourMarks;
    all.insert(all.end(), face.Seconds.begin(), face.Seconds.end());
    all.insert(all.end(), face.Colon.begin(), face.Colon.end());
    all.insert(all.end(), face.DigitDots.begin(), face.DigitDots.end());
    for (const TLEDDot& dot : all) {
        SCOPED_TRACE(std::to_string(dot.X) + "," + std::to_string(dot.Y));
        EXPECT_EQ(At(image, dot.X + half, dot.Y + half), ColorToQColor(0x00FF00));
    }
    // In 09:05 the digits at index 0 and 2 are the zeros. Segment 8, the middle bar, is the one a
    // zero leaves dark, so its dot places must show the background.
    for (int digit : {0, 2}) {
        for (const TLEDDot& dot : LEDDigitDots(8, face.DotSize, face.DigitHeight, face.DigitWidth,
                                               face.DigitTop, face.DigitLefts[digit])) {
            SCOPED_TRACE("middle bar of digit " + std::to_string(digit));
            EXPECT_EQ(At(image, dot.X + half, dot.Y + half), ColorToQColor(0x202020));
        }
    }
    // QImage::save does not create folders, so the folder has to be there first.
    QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/led_clock.png")));
}

TEST_F(LedClockWidgetTest, AtSecond59TheRingHoldsSixtyDots) {
    TLEDClock& widget = ShowClock(300, 300, LedClockTestTime(9, 5, 59));
    const QImage image = widget.grab().toImage();
    const TLEDClockFace face = LEDClockFace(300, 300, 9, 5, 59);
    ASSERT_EQ(face.Seconds.size(), 60u);
    for (const TLEDDot& dot : face.Seconds)
        EXPECT_EQ(At(image, dot.X + 3, dot.Y + 3), ColorToQColor(widget.DotColor()));
}

TEST_F(LedClockWidgetTest, ATinyControlPaintsOnlyItsBackground) {
    TLEDClock& widget = ShowClock(40, 40, LedClockTestTime(12, 34, 56));
    widget.SetBackgroundColor(0x804000);
    const QImage image = widget.grab().toImage();
    // ASSERT rather than EXPECT, so the first wrong pixel ends the test instead of up to 1600 of
    // them each adding a message.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(At(image, x, y), ColorToQColor(0x804000)) << x << "," << y;
}

TEST_F(LedClockWidgetTest, ItRepaintsOncePerSecondOfTheClockAndAtOnceForAColour) {
    TLEDClock& widget = ShowClock(200, 200, LedClockTestTime(10, 0, 0));
    const int before = widget.RepaintCount();
    for (int second = 1; second <= 10; ++second)
        for (int tick = 0; tick < 5; ++tick) {
            // Five ticks at 0, 200, 400, 600 and 800 ms of each second make 50 ticks for 10 new
            // seconds. Only the first tick of a second may repaint. The count starts at 10:00:00,
            // so second 1 is already a change.
            instance->SetFixedNow(LedClockTestTime(10, 0, second, tick * 200));
            widget.Tick();
            QApplication::processEvents();
        }
    EXPECT_EQ(widget.RepaintCount() - before, 10);
    const int beforeColour = widget.RepaintCount();
    widget.SetDotColor(0xFF0000);
    // Checked without processing events, so a colour change has to count its repaint within the
    // setter, without waiting for a tick.
    EXPECT_EQ(widget.RepaintCount(), beforeColour + 1);
    widget.SetBackgroundColor(0x00FFFF);
    EXPECT_EQ(widget.RepaintCount(), beforeColour + 2);
}

TEST_F(LedClockWidgetTest, TheClockFollowsTheTimeCorrection) {
    TLEDClock& widget = ShowClock(300, 300, LedClockTestTime(9, 5, 0));
    instance->SetTimeCorrection(TDateTime(1.0 / 24)); // an hour ahead: 10:05
    // The fixed time is still 09:05; the correction is counted in days, so 1/24 is one hour, and
    // it reaches the face with this tick. The top bar tells the two apart, as the former 0 lit it
    // and the 1 does not.
    widget.Tick();
    const QImage image = widget.grab().toImage();
    const TLEDClockFace face = LEDClockFace(300, 300, 10, 5, 0);
    // The hour's tens now show 1: its top bar stays dark.
    for (const TLEDDot& dot :
         LEDDigitDots(1, face.DotSize, face.DigitHeight, face.DigitWidth, face.DigitTop, face.DigitLefts[0]))
        EXPECT_EQ(At(image, dot.X + 3, dot.Y + 3), ColorToQColor(widget.BackgroundColor()));
}

} // namespace
} // namespace kestrova::test
