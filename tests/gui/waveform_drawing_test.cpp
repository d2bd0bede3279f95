/*
 * Renders waveforms and time rulers into small in-memory images and compares single pixels with
 * colours worked out by hand. The drawing tests share a fixture that builds an item and peak data,
 * packs them into a frame description and paints it, so a test changes the item, the skin or the
 * frame and then samples the result. Expected columns follow from time multiplied by pixels per
 * second, and expected rows from the distance to the middle row. The remaining tests check the
 * conversions between gain, pixels and time steps directly, and the loading of skin values from an
 * ini file.
 */
#include "core/cue_positions.h"
#include "core/exceptions.h"
#include "core/ini_file_configuration.h"
#include "gui/qt_colors.h"
#include "gui/waveform/waveform_drawing.h"
#include "gui/waveform/waveform_mapping.h"
#include "meter_fixtures.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// A 200 x 100 frame of an item of 20 s at 10 px/s, peaks all 1.0.
class WaveformDrawingTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory&) override {}
    void SetUp() override {
        // The base set-up has to run first, because the item is created from the instance.
        TInstanceFixture::SetUp();
        item = New<TWaveItem>(Inst());
        item->SetDuration(20);
        // One peak per pixel column: 20 s at 10 px/s give 200 values, matching the width of the
        // frame's rectangle.
        data.assign(200, 1.0f);
    }
    void TearDown() override {
        // Drops the fixture's reference to the item before the base class tears down.
        item.Reset();
        TInstanceFixture::TearDown();
    }
    // Data and skin go in as addresses of fixture members, so a frame must not outlive the
    // fixture, and a change to the skin made before drawing takes effect.
    TWaveformFrame Frame(TWaveformOptions options) {
        TWaveformFrame frame;
        frame.Instance = instance.get();
        frame.Rect = QRect(0, 0, 200, 100);
        frame.Data = &data;
        frame.Resolution = 10;
        frame.Item = item.get();
        frame.Skin = &skin;
        frame.Options = options;
        return frame;
    }
    QImage Draw(const TWaveformFrame& frame) {
        QImage image(200, 100, QImage::Format_RGB32);
        // Magenta is a colour no test expects, so a pixel the drawing leaves untouched fails a
        // comparison instead of matching by chance.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        DrawWaveformPeaks(painter, frame);
        return image;
    }
    QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    // Takes the same route from type to category to colour as the markers should, so the tests
    // hold no fixed marker colours.
    QColor CategoryColor(TCuePositionType type) {
        return ColorToQColor(CuePositionCategoryColor(GetCuePositionCategory(type)));
    }

    TRef<TWaveItem> item;
    TSingleArray data;
    TWaveformSkin skin;
};

TEST_F(WaveformDrawingTest, PlainItemDrawsOneFullColumnPerPixel) {
    // At 10 px/s, 5 s is column 50 and 15 s is column 150. Column 50 already counts as inside and
    // column 150 as outside.
    item->SetCuePosition(ptCueIn, 5);
    item->SetCuePosition(ptCueOut, 15);
    const QImage image = Draw(Frame({}));
    // The first and last rows prove that a peak of 1.0 fills the full height, the two middle rows
    // that the halves meet without a gap.
    for (int y : {0, 49, 50, 99}) {
        EXPECT_EQ(At(image, 10, y), kCue) << y; // before Cue In
        EXPECT_EQ(At(image, 50, y), kNormal) << y;
        EXPECT_EQ(At(image, 149, y), kNormal) << y;
        EXPECT_EQ(At(image, 150, y), kCue) << y; // from Cue Out on
    }
    TWaveformFrame focused = Frame({});
    focused.Focused = true;
    EXPECT_EQ(At(Draw(focused), 100, 30), kFocused);
}

TEST_F(WaveformDrawingTest, AmplificationShowsTheDimmedPeakBehindTheScaledOne) {
    // -6 dB is a factor of about 0.501, so a half height of 50 rows shrinks to about 25 on either
    // side of the middle.
    item->SetAmplification(-6);
    const QImage image = Draw(Frame({}));
    EXPECT_EQ(At(image, 100, 10), kDimmed);
    EXPECT_EQ(At(image, 100, 50), kNormal);
    // The scaled peak is about half as high: rows 24 .. 74 of 100.
    EXPECT_EQ(At(image, 100, 23), kDimmed);
    EXPECT_EQ(At(image, 100, 25), kNormal);
    EXPECT_EQ(At(image, 100, 74), kNormal);
    EXPECT_EQ(At(image, 100, 76), kDimmed);
}

TEST_F(WaveformDrawingTest, ColumnsFadeOutAndShowOnlyTheDimmedPeakBeyondTheFadeEnd) {
    item->SetCuePosition(ptFadeOut, 10);
    item->SetFadeDuration(4);
    // The 10 sits in the list at the place meant for the fade-out position, repeating what was set
    // on the item. A start at 10 s plus a fade of 4 s ends at 14 s, which is column 140.
    const TTimeValue fadeEnd =
        CalcFadeEnd(TRef<IInstanceData>(instance.get()),
                    TCuePositions{0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0}, 20, 4);
    ASSERT_DOUBLE_EQ(fadeEnd, 14);
    const QImage image = Draw(Frame({}));
    EXPECT_EQ(At(image, 99, 5), kNormal);  // before the fade
    // Column 120 is 12 s, two of the four fade seconds. The scaled peak then reaches from about
    // row 25 to row 75, which leaves row 5 dimmed and row 40 normal.
    EXPECT_EQ(At(image, 120, 5), kDimmed); // half way: the peak is half as high
    EXPECT_EQ(At(image, 120, 40), kNormal);
    for (int x : {140, 170, 199}) {
        EXPECT_EQ(At(image, x, 10), kDimmed) << x;
        EXPECT_EQ(At(image, x, 90), kDimmed) << x;
    }
}

TEST_F(WaveformDrawingTest, PlayedPartTakesThePlayedColour) {
    // Skin colours keep red in the lowest byte, so 0x00FFFF is red plus green and reads #FFFF00 in
    // Qt's notation.
    skin.SetColor(wcPlayed, 0x00FFFF);
    TWaveformFrame frame = Frame({woCurrentPositionColor});
    // 5 s is column 50: column 49 is the last one played and column 50 the first one not yet
    // played.
    frame.Position = 5;
    const QImage image = Draw(frame);
    EXPECT_EQ(At(image, 20, 30), QColor("#FFFF00"));
    EXPECT_EQ(At(image, 49, 30), QColor("#FFFF00"));
    EXPECT_EQ(At(image, 50, 30), kNormal);
    // Without the option the position stays set in the frame but no longer changes the colour.
    frame.Options = {};
    EXPECT_EQ(At(Draw(frame), 20, 30), kNormal);
}

TEST_F(WaveformDrawingTest, DataOfTheWrongLengthIsRefused) {
    // One value short of the 200 columns, the smallest possible mismatch.
    data.assign(199, 1.0f);
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    try {
        DrawWaveformPeaks(painter, Frame({}));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Data array length does not match drawing rect size");
    }
}

TEST_F(WaveformDrawingTest, AreaOutsideTheItemStaysInactiveGrey) {
    TWaveformFrame frame = Frame({});
    // The data keeps its 200 values, since its length has to match the width of the rectangle and
    // not the length of the item.
    frame.Resolution = 5; // 20 s fill 100 of the 200 columns
    const QImage image = Draw(frame);
    EXPECT_EQ(At(image, 99, 50), kNormal);
    EXPECT_EQ(At(image, 100, 50), QColor("#808080"));
    // With no item the whole frame counts as outside, even column 10, which was inside before.
    frame.Item = nullptr;
    EXPECT_EQ(At(Draw(frame), 10, 50), QColor("#808080"));
}

TEST_F(WaveformDrawingTest, MarkersStandInTheirCategoryColoursWithLabelsOnTheirSide) {
    item->SetCuePosition(ptCueIn, 2);
    item->SetCuePosition(ptFadeOut, 15);
    item->SetFadeDuration(4); // fade end at 19 s, pixel 190
    const QImage image =
        Draw(Frame({woCueData, woCueDataLabel, woCueDataPosition, woFadeEnvelope}));
    const QColor cueIn = CategoryColor(ptCueIn), fadeOut = CategoryColor(ptFadeOut);
    // If both categories had the same colour, the checks below could not tell one marker from the
    // other.
    ASSERT_NE(cueIn, fadeOut);
    for (int y : {0, 50, 98}) {
        EXPECT_EQ(At(image, 20, y), cueIn) << y;
        EXPECT_EQ(At(image, 150, y), fadeOut) << y;
    }
    const QFontMetrics metrics(FontRecordToQFont(skin.GetFont(wfCuePosition)));
    const int textHeight = metrics.height();
    // Texts are found by what they add to the same frame drawn without them.
    const QImage bare = Draw(Frame({woCueData, woFadeEnvelope}));
    // Both images differ just in the two text options, so a differing pixel must come from a text.
    // QRect's bottom and right are inclusive, hence the <= in the loops.
    auto inked = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != bare.pixel(x, y))
                    return true;
        return false;
    };
    // Top row of the lower text, whose last row is 98, one above the image's edge.
    const int bottomText = 100 - textHeight - 1;
    EXPECT_TRUE(inked(QRect(24, 0, 40, textHeight)));          // "Cue In" right of its line
    EXPECT_TRUE(inked(QRect(24, bottomText, 40, textHeight))); // and its time
    EXPECT_FALSE(inked(QRect(0, 0, 20, 100)));
    // The searched area covers columns 106 to 145 and so leaves the same gap of 4 px before the
    // line at 150 that the other label has after its line at 20.
    EXPECT_TRUE(inked(QRect(150 - 4 - 40, 0, 40, textHeight))); // "Fade Out" left
    EXPECT_TRUE(inked(QRect(150 - 4 - 40, bottomText, 40, textHeight)));
    EXPECT_FALSE(inked(QRect(151, 0, 49, 100)));
    // The fade from the top of the line to the fade end in the middle.
    EXPECT_TRUE(AnyPixel(image, QRect(169, 25, 3, 1), fadeOut));
    // The slope runs from column 150, row 0 to column 190, row 50, so it passes row 25 at column
    // 170. The lower half mirrors it at row 75. Three columns are searched to allow for rounding
    // of the line.
    EXPECT_TRUE(AnyPixel(image, QRect(189, 50, 3, 1), fadeOut));
    EXPECT_TRUE(AnyPixel(image, QRect(169, 75, 3, 1), fadeOut));
}

TEST_F(WaveformDrawingTest, PositionsAtZeroAreNotDrawn) {
    const QImage image = Draw(Frame({woCueData, woCueDataLabel}));
    // No position was set on the item. A marker drawn for a position of zero would stand at column
    // 0, within the four columns searched here for the colour of each type.
    for (int t = 0; t < static_cast<int>(EnumCount<TCuePositionType>()); ++t)
        EXPECT_FALSE(
            AnyPixel(image, QRect(0, 0, 4, 100), CategoryColor(static_cast<TCuePositionType>(t))));
}

TEST_F(WaveformDrawingTest, EnvelopePointsGetBoxesAboveAndBelowTheMiddle) {
    item->GetVolumeEnvelope()->AddPoint(10, -6, "");
    const QImage image = Draw(Frame({woVolumeEnvelope}));
    const int offset = GainToPixelOffset(QRect(0, 0, 200, 100), -6);
    // 50 rows times 0.501 is about 25, so the point at 10 s has its boxes centred on column 100 at
    // rows 25 and 75.
    EXPECT_EQ(offset, 25);
    EXPECT_EQ(At(image, 100, 50 - offset), QColor("#FFFFFF"));
    EXPECT_EQ(At(image, 100, 50 + offset), QColor("#FFFFFF"));
    // The box's outline in the line colour, the shaded attenuation above the envelope.
    EXPECT_EQ(At(image, 99, 50 - offset - 2), QColor("#C0C0C0"));
    EXPECT_EQ(At(image, 100, 10), QColor("#808080"));
    EXPECT_EQ(At(image, 100, 90), QColor("#808080"));
}

TEST_F(WaveformDrawingTest, DraggedPositionIsDrawnInsteadOfTheItemsOwn) {
    item->SetCuePosition(ptCueIn, 2);
    TWaveformFrame frame = Frame({});
    // The drag moves the edge of the cue colour from column 20 to column 40. Columns 20 and 39
    // would be normal if the item's own 2 s were used.
    frame.DragType = ptCueIn;
    frame.DragPosition = 4;
    const QImage image = Draw(frame);
    for (int x : {20, 39})
        EXPECT_EQ(At(image, x, 50), kCue) << x;
    EXPECT_EQ(At(image, 40, 50), kNormal);
    // Drawing a dragged position must leave the stored one alone.
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 2);
}

TEST(WaveformMapping, GainAndPixelOffsetsMirrorEachOther) {
    // The top is at 10 instead of 0, so code that forgets the rectangle's offset fails. The middle
    // is row 60 and the largest offset 50.
    const QRect rect(0, 10, 50, 100);
    EXPECT_EQ(GainToPixelOffset(rect, 0), 50);
    EXPECT_EQ(GainToPixelOffset(rect, 6), 50); // clamped to full height
    EXPECT_EQ(GainToPixelOffset(rect, -999), 0);
    // Row 35 lies 25 rows above the middle, half of 50, and 20 * log10(0.5) is -6.02 dB. The flag
    // selects the lower half, where row 85 gives the same gain.
    EXPECT_NEAR(PixelOffsetToGain(rect, 10 + 50 - 25, false), -6.02, 0.01);
    EXPECT_NEAR(PixelOffsetToGain(rect, 10 + 50 + 25, true), -6.02, 0.01);
    EXPECT_DOUBLE_EQ(PixelOffsetToGain(rect, 0, false), 0);     // beyond the top: full
    // Row 70 is on the other side of the middle for the upper half, so it yields -999, the value
    // that maps to offset 0 above.
    EXPECT_DOUBLE_EQ(PixelOffsetToGain(rect, 70, false), -999); // below the middle
}

TEST(WaveformMapping, TimelineStepsRoundToReadableUnits) {
    struct Case {
        double width, resolution, step;
        const char* format;
    };
    // The width divided by the resolution is the time one label covers: 60 px at 10 px/s is 6 s,
    // which rounds up to 10 s. A label covering exactly 60 s or 3600 s moves on to 120 s or 7200
    // s. Steps below a second switch to the format with milliseconds.
    for (const Case& c : {Case{60, 10, 10, "hh:n!n:ss"}, Case{60, 2000, 0.05, "hh:n!n:ss.zzz"},
                          Case{60, 0.01, 10800, "hh:n!n:ss"}, Case{60, 1, 120, "hh:n!n:ss"},
                          Case{60, 1.0 / 60, 7200, "hh:n!n:ss"}, Case{60, 90, 1, "hh:n!n:ss"},
                          Case{60, 1800, 0.05, "hh:n!n:ss.zzz"}}) {
        const TTimelineStep step = TimelineStep(c.width, c.resolution);
        EXPECT_DOUBLE_EQ(step.Step, c.step) << c.resolution;
        EXPECT_EQ(step.Format, c.format) << c.resolution;
    }
    EXPECT_EQ(TimelineLabel(-5, "hh:n!n:ss").front(), '-');
    // The sign is put in front of the label for the absolute time, so -5 s is not formatted as a
    // time of its own.
    EXPECT_EQ(TimelineLabel(-5, "hh:n!n:ss").substr(1), TimelineLabel(5, "hh:n!n:ss"));
}

class WaveformTimelineTest : public ::testing::Test {
protected:
    QImage Ruler(int width, int scroll, TTimeValue timeOffset, TTimeValue position,
                 double resolution) {
        QImage image(width, 20, QImage::Format_RGB32);
        // The height of 20 given above is provisional; this call sets it to what the skin needs,
        // and it has to come before the drawing.
        SetTimelineBitmapHeight(image, skin);
        DrawWaveformTimeline(image, skin, scroll, timeOffset, position, resolution);
        return image;
    }
    // Measures the widest text a label can take, so that the tests can derive the step for
    // whatever font the machine provides instead of assuming a fixed one.
    int LabelWidth(bool negative) {
        const QFontMetrics metrics(FontRecordToQFont(skin.GetFont(wfTimeline)));
        return metrics.horizontalAdvance(negative ? "-00:00:00.000" : "00:00:00.000");
    }
    // The columns of the image whose rows 0 .. 2 are all in the ruler's colour.
    std::vector<int> Ticks(const QImage& image) {
        std::vector<int> ticks;
        const QColor white("#FFFFFF");
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 0) == white && image.pixelColor(x, 1) == white &&
                image.pixelColor(x, 2) == white)
                ticks.push_back(x);
        return ticks;
    }
    TWaveformSkin skin;
};

TEST_F(WaveformTimelineTest, TicksStandAtEveryStep) {
    const double step = TimelineStep(LabelWidth(false), 10).Step;
    const QImage image = Ruler(400, 0, 0, -1, 10);
    EXPECT_EQ(image.height(), TimelineHeight(skin));
    std::vector<int> expected;
    // Mark positions are cut to whole pixels, the same way as the expected values here.
    for (double t = 0; t * 10 < 400; t += step)
        expected.push_back(static_cast<int>(t * 10));
    EXPECT_EQ(Ticks(image), expected);
    // step * 5 is half of the step * 10 pixels between two ticks, so this column must show
    // background.
    EXPECT_EQ(image.pixelColor(static_cast<int>(step * 5), 1), QColor("#000000"));
    // Labels below the ticks, from y 4 on.
    EXPECT_FALSE(
        AnyPixel(image, QRect(1, 0, static_cast<int>(step * 10) - 2, 4), QColor("#FFFFFF")));
    bool labelInk = false;
    for (int y = 4; y < image.height(); ++y)
        for (int x = 0; x < 60; ++x)
            labelInk = labelInk || image.pixelColor(x, y) != QColor("#000000");
    EXPECT_TRUE(labelInk);
}

TEST_F(WaveformTimelineTest, ScrollAndTimeOffsetMoveTheMarks) {
    // Times before zero are visible here, so the width must include the minus sign, which can lead
    // to a larger step.
    const double step = TimelineStep(LabelWidth(true), 10).Step;
    // With 2.5 s before zero, the mark of time 0 stands at pixel 25.
    const QImage image = Ruler(400, 0, 2.5, -1, 10);
    const std::vector<int> ticks = Ticks(image);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), 25);
    EXPECT_EQ(ticks[1], 25 + static_cast<int>(step * 10));
    // Scrolling by 30 px pushes the mark of time 0 out of the image, and the next one comes first.
    // A step of 10 s would put it at 100 - 30 = 70.
    const QImage scrolled = Ruler(400, 30, 0, -1, 10);
    EXPECT_EQ(Ticks(scrolled).front(), static_cast<int>(step * 10) - 30);
}

TEST_F(WaveformTimelineTest, PositionLineAndClearedRuler) {
    const QImage image = Ruler(400, 0, 0, 12.3, 10);
    // 12.3 s at 10 px/s is column 123. The line is looked for in the last row, so it must reach
    // the bottom of the ruler.
    EXPECT_EQ(image.pixelColor(123, image.height() - 1), QColor("#C0C0C0"));
    QImage cleared(50, 10, QImage::Format_RGB32);
    ClearWaveformTimeline(cleared, skin, false);
    EXPECT_EQ(cleared.pixelColor(5, 5), QColor("#808080"));
    ClearWaveformTimeline(cleared, skin, true);
    EXPECT_EQ(cleared.pixelColor(5, 5), QColor("#000000"));
    // A resolution of 0 gives no usable time scale, yet the call must return and leave the
    // background colour.
    EXPECT_EQ(Ruler(100, 0, 0, -1, 0).pixelColor(0, 0), QColor("#000000")); // no resolution
}

class WaveformSkinTest : public ::testing::Test {
protected:
    TTempFolder folder;
    TWaveformSkin skin;
};

TEST_F(WaveformSkinTest, DefaultsAndCascadeOfSections) {
    EXPECT_EQ(skin.GetColor(wcNormal), 0x008000);
    EXPECT_EQ(skin.GetColor(wcFocused), 0x00B000);
    EXPECT_EQ(skin.GetColor(wcPosition), 0xC0C0C0);
    EXPECT_EQ(skin.GetFont(wfTimeline).Name, "Arial");
    EXPECT_EQ(skin.GetFont(wfTimeline).Size, 6);
    EXPECT_EQ(skin.GetFont(wfTimeline).Color, 0xC0C0C0);
    EXPECT_EQ(skin.GetFont(wfTitle).Color, 0xFFFFFF);
    EXPECT_EQ(WaveformColorName(wcTimelineBackground), "TimelineBackground");
    // Keys consist of the prefix passed to the loader, the element's name and the property.
    // NormalColor stands in both sections, while the other keys appear in just one, so overriding
    // and adding are both covered.
    WriteBytes(folder.File("skin.ini"),
               "[General]\nWaveNormalColor=#102030\nWaveEnvelopeLineWidth=3\n"
               "WaveTimelineFontName=Tahoma\n"
               "[Player]\nWaveNormalColor=#405060\nWavePositionLineWidth=4\n"
               "WaveCueColor=#0000FF\n");
    auto config = TIniFileConfiguration::Create(folder.Path());
    skin.LoadFromConfig(*config, "skin", "Wave", {"General", "Player"});
    // The ini file writes red first and the skin stores it in the lowest byte, so #405060 becomes
    // 0x605040.
    EXPECT_EQ(skin.GetColor(wcNormal), 0x605040); // the later section wins
    EXPECT_EQ(skin.GetColor(wcCue), 0xFF0000);
    EXPECT_EQ(skin.GetColor(wcFocused), 0x00B000); // untouched
    EXPECT_EQ(skin.EnvelopeLineWidth, 3);
    EXPECT_EQ(skin.PositionLineWidth, 4);
    EXPECT_EQ(skin.GetFont(wfTimeline).Name, "Tahoma");
    // The file names a font but no size, so the default of 6 has to survive: font properties are
    // replaced one at a time.
    EXPECT_EQ(skin.GetFont(wfTimeline).Size, 6);
}

} // namespace
} // namespace kestrova::test
