/*
 * Sends mouse, wheel and drag events to a waveform display of fixed size and reads the outcome
 * from the item, the reported clicks and the pixels of grabbed pictures. File items get the fake
 * analyzer registered in the factory, other items a dummy with full scale peaks. Painting is what
 * asks for peaks, so Show paints once after setting the item, and tests paint again before they
 * look at the analyzer. Drag leaves the mouse button down until Release, which lets a test check
 * the preview while the item still has its old values. At zoom 1, 4 pixels are one second.
 */
#include "core/ini_file_configuration.h"
#include "gui/waveform/cue_position_type_selector.h"
#include "gui/waveform/dummy_peak_analyzer.h"
#include "gui/waveform/waveform_display.h"
#include "gui_test_support.h"
#include "meter_fixtures.h"
#include "playlist/file_playlist_item.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::test {
namespace {

// Answers one cue position type, like the cue buttons of the editors.
class TSelectorWidget : public QWidget, public ICuePositionTypeSelector {
public:
    // The fixed answer is the type the drop test then looks for in the picture and in the item.
    bool GetSelectedPositionType(TCuePositionType& oType) override {
        oType = ptFadeOut;
        return true;
    }
};

// Stands in for a running drag whose source is the selector.
class TDropTargetDisplay : public TWaveformDisplay {
public:
    using TWaveformDisplay::TWaveformDisplay;
    // Not owned: the test keeps the object alive while it sends events. Null stands for a drag
    // without a selector, which the display refuses.
    QObject* Source = nullptr;

protected:
    // Events sent by hand belong to no running drag, so Qt would report no source for them.
    QObject* DragSourceOf(QDropEvent*) override { return Source; }
};

// A 400 x 200 display of an item of 100 s (4 px/s at zoom 1).
class WaveformDisplayTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& factory) override {
        factory.RegisterClass(IPeakAnalyzer::IID, GetFactoryClass(TFakePeakAnalyzer::Class()), 0);
    }
    void SetUp() override {
        TInstanceFixture::SetUp();
        item = New<TWaveItem>(Inst());
        item->SetDuration(100);
        display = std::make_unique<TDropTargetDisplay>(nullptr, Inst());
        display->resize(400, 200);
        display->show();
        // Focus and painting depend on a window that is really on the screen, so no test starts
        // before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(display.get()));
        display->OnCuePositionClick = [this](TCuePositionType type) { cueClicks.push_back(type); };
        display->OnPositionClick = [this](TTimeValue time) { positionClicks.push_back(time); };
    }
    // The display goes first: it holds the item, and its callbacks point into this fixture. The
    // instance releases its parts only after both are gone.
    void TearDown() override {
        display.reset();
        item.Reset();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }
    void Show(const TRef<IPlaylistItem>& shown) {
        display->SetItem(shown);
        Picture();
    }
    QImage Picture() { return display->grab().toImage(); }
    // Used directly as a y coordinate of the widget, which holds as long as the waveform starts at
    // the top edge.
    int Mid() const { return display->WaveRect().height() / 2; }
    // The colour of the peaks between Cue In and Cue Out, which differs with the focus.
    QColor Body() const { return display->hasFocus() ? QColor("#00B000") : kNormal; }
    // Ends with the button still down, so a test can check the state during the drag and must call
    // Release itself.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(display.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(display.get(), to);
    }
    void Release(QPoint at) { QTest::mouseRelease(display.get(), Qt::LeftButton, {}, at); }
    void Click(QPoint at) {
        QTest::mousePress(display.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(display.get(), Qt::LeftButton, {}, at);
    }
    // 120 is one notch of an ordinary mouse wheel; a positive delta zooms in, a negative one out.
    void Wheel(QPoint at, int delta) {
        QWheelEvent event(at, display->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(display.get(), &event);
    }
    void Without(TWaveformOption option) {
        display->SetOptions(display->GetOptions() - TWaveformOptions{option});
    }
    void With(TWaveformOption option) {
        display->SetOptions(display->GetOptions() | TWaveformOptions{option});
    }

    TRef<TWaveItem> item;
    std::unique_ptr<TDropTargetDisplay> display;
    std::vector<TCuePositionType> cueClicks;
    std::vector<TTimeValue> positionClicks;
};

TEST_F(WaveformDisplayTest, ZoomKeepsTheTimeUnderTheAnchorPixel) {
    Show(item);
    // Pixel 100 is at 25 s here. Each step doubles the zoom, and the scroll position has to follow
    // so that 25 s stays under that pixel.
    const TTimeValue anchored = display->PixelToTime(100);
    for (int step = 1; step <= 5; ++step) {
        display->ZoomIn(100);
        EXPECT_EQ(display->Zoom(), 1 << step);
        // Within one pixel's time at the new zoom.
        EXPECT_NEAR(display->PixelToTime(100), anchored, 100.0 / (400.0 * display->Zoom()));
    }
    // Doubling from 32 meets 4096 exactly after seven more steps. There the zoom stops, and a
    // further ZoomIn must not move the view either.
    while (display->Zoom() < 4096)
        display->ZoomIn(100);
    const int scroll = display->Scroll();
    display->ZoomIn(100);
    EXPECT_EQ(display->Zoom(), 4096);
    EXPECT_EQ(display->Scroll(), scroll);
    display->ResetZoom();
    EXPECT_EQ(display->Zoom(), 1);
    display->ZoomOut(100);
    EXPECT_EQ(display->Zoom(), 1);
    EXPECT_EQ(display->ScrollBar()->maximum(), 0);
    // At zoom 1 the whole item fits into the view, so there is nothing to scroll and 50 is cut to
    // 0.
    display->SetScroll(50);
    EXPECT_EQ(display->Scroll(), 0);
    // The end of the item is one past the last column, 399, and still a valid result. A time
    // beyond the end gives -1.
    EXPECT_EQ(display->TimeToPixel(100), 400);
    EXPECT_EQ(display->TimeToPixel(150), -1);
}

TEST_F(WaveformDisplayTest, WheelZoomsAtTheMouseOnlyWithMouseNavigation) {
    Show(item);
    Wheel(QPoint(300, Mid()), 120);
    EXPECT_EQ(display->Zoom(), 2);
    // At zoom 2 the waveform is 800 px wide and 75 s lies at 600, so a scroll of 300 puts it back
    // under pixel 300.
    EXPECT_DOUBLE_EQ(display->PixelToTime(300), 75);
    Wheel(QPoint(300, Mid()), -120);
    EXPECT_EQ(display->Zoom(), 1);
    Without(woMouseNavigation);
    Wheel(QPoint(300, Mid()), 120);
    EXPECT_EQ(display->Zoom(), 1);
}

TEST_F(WaveformDisplayTest, ScrollBarStepsMoveTheViewAndFetchItsPeaks) {
    auto file = New<TFilePlaylistItem>(Inst());
    file->SetDuration(100);
    Show(TRef<IPlaylistItem>(file.get()));
    // Anchored at the left edge, so the zoom reaches 4 while the scroll stays at 0, where the
    // table below starts.
    display->ZoomIn(0);
    display->ZoomIn(0);
    ASSERT_EQ(display->Zoom(), 4);
    Picture();
    TFakePeakAnalyzer* analyzer = TFakePeakAnalyzer::Latest;
    ASSERT_NE(analyzer, nullptr);
    // 400 px times zoom 4 over 100 s makes 16 px per second.
    EXPECT_DOUBLE_EQ(analyzer->LastResolution, 16);
    struct Case {
        QAbstractSlider::SliderAction action;
        int scroll;
    };
    // Each action goes on from the scroll the one before left: 0 + 1, + 400 = 401, - 1 = 400. The
    // waveform is 1600 px wide, 1200 more than the view, and the greatest scroll is 1199.
    for (const Case& c : {Case{QAbstractSlider::SliderSingleStepAdd, 1},
                          Case{QAbstractSlider::SliderPageStepAdd, 401},
                          Case{QAbstractSlider::SliderSingleStepSub, 400},
                          Case{QAbstractSlider::SliderToMaximum, 3 * 400 - 1},
                          Case{QAbstractSlider::SliderPageStepSub, 3 * 400 - 1 - 400},
                          Case{QAbstractSlider::SliderToMinimum, 0}}) {
        display->ScrollBar()->triggerAction(c.action);
        EXPECT_EQ(display->Scroll(), c.scroll) << c.action;
        Picture();
        // The offset is the time at the left edge: a scroll of 401 asks for peaks from 401 / 16 =
        // 25.0625 s.
        EXPECT_DOUBLE_EQ(analyzer->LastOffset, c.scroll / 16.0) << c.action;
    }
}

TEST_F(WaveformDisplayTest, FileItemsGetTheFactorysAnalyzerAndShowTheBusyWheel) {
    auto file = New<TFilePlaylistItem>(Inst());
    file->SetDuration(100);
    Show(TRef<IPlaylistItem>(file.get()));
    // Held by reference, so the analyzer can still be asked whatever the display does with its
    // own.
    const TRef<TFakePeakAnalyzer> analyzer(TFakePeakAnalyzer::Latest);
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->Item, file.get());
    EXPECT_TRUE(display->IsBusy());
    EXPECT_TRUE(display->BusyTimerActive());
    // The wheel's spokes are grey, around the middle of the waveform.
    const QRect wave = display->WaveRect();
    const int size = wave.height() / 8;
    const QRect around(wave.center().x() - size - 1, wave.center().y() - size - 1, 2 * size + 3,
                       2 * size + 3);
    auto greyPixels = [&](const QImage& image) {
        int count = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Grey means three equal channels. The lower limit of 32 leaves out the black
                // background, which has equal channels too.
                count += c.red() == c.green() && c.green() == c.blue() && c.red() >= 32;
            }
        return count;
    };
    EXPECT_GT(greyPixels(Picture()), 10);
    const int requests = analyzer->Requests;
    // Ready must be set before the message goes out, because the repaint it causes asks the
    // analyzer again. The message passes through the event queue, hence the wait for a further
    // request.
    analyzer->Ready = true;
    analyzer->Notify(kDataReadyMessage);
    ASSERT_TRUE(ProcessEventsUntil([&] { return analyzer->Requests > requests; }));
    const QImage ready = Picture();
    EXPECT_FALSE(display->IsBusy());
    EXPECT_FALSE(display->BusyTimerActive());
    EXPECT_EQ(greyPixels(ready), 0);
    EXPECT_EQ(ready.pixelColor(200, 10), Body());
    display->RestartWaveformAnalysis();
    EXPECT_EQ(analyzer->Clears, 1);
}

TEST_F(WaveformDisplayTest, FailingAnalyzerShowsNoPeaksInsteadOfFailingThePaint) {
    auto file = New<TFilePlaylistItem>(Inst());
    file->SetDuration(100);
    // A static switch, since the display gets its analyzer from the factory and the test has no
    // object to prepare. It is put back right after Show, whose paint has already made the failing
    // request, so that later tests are not affected.
    TFakePeakAnalyzer::RaiseFromStart = true;
    Show(TRef<IPlaylistItem>(file.get()));
    TFakePeakAnalyzer::RaiseFromStart = false;
    ASSERT_NE(TFakePeakAnalyzer::Latest, nullptr);
    EXPECT_EQ(TFakePeakAnalyzer::Latest->Requests, 1);
    EXPECT_FALSE(display->IsBusy());
    const QImage image = Picture();
    EXPECT_EQ(image.pixelColor(200, 10), QColor("#000000")); // background, no column
    EXPECT_EQ(image.pixelColor(200, Mid()), Body());         // the silent middle line
}

TEST_F(WaveformDisplayTest, OtherItemsGetFullScalePeaks) {
    Show(item);
    EXPECT_NE(dynamic_cast<TDummyPeakAnalyzer*>(display->Analyzer().get()), nullptr);
    const QImage image = Picture();
    // 5 px from the top and from the bottom the column is still filled, so the peaks span nearly
    // the full height.
    EXPECT_EQ(image.pixelColor(200, 5), Body());
    EXPECT_EQ(image.pixelColor(200, display->WaveRect().height() - 5), Body());
}

TEST_F(WaveformDisplayTest, PositionTimerRedrawsWhenThePositionMovesAPixel) {
    TTimeValue position = 10;
    display->OnGetPosition = [&] { return position; };
    Show(item);
    const QColor line("#C0C0C0");
    // 10 s at 4 px per second is column 40; the 20 s set next are column 80.
    EXPECT_EQ(Picture().pixelColor(40, Mid()), line);
    position = 20;
    EXPECT_EQ(Picture().pixelColor(80, Mid()), Body()); // not yet looked at
    // Painting uses the position last taken over by the timer. Only the tick calls OnGetPosition
    // again and moves the line.
    display->PositionTimerTick();
    const QImage moved = Picture();
    EXPECT_EQ(moved.pixelColor(80, Mid()), line);
    EXPECT_EQ(moved.pixelColor(40, Mid()), Body());
}

TEST_F(WaveformDisplayTest, PullingCueInFromTheLeftEdgeSetsItOnRelease) {
    Show(item);
    // Cue In is at 0 s, so its marker is grabbed at the left edge. The cue click is reported
    // during the drag, but the item changes only on release.
    Drag(QPoint(0, Mid()), QPoint(50, Mid()));
    EXPECT_EQ(cueClicks, std::vector<TCuePositionType>{ptCueIn});
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 0);
    Release(QPoint(50, Mid()));
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), display->PixelToTime(50));
    EXPECT_TRUE(positionClicks.empty());
}

TEST_F(WaveformDisplayTest, LiveUpdateMovesCueInWhileDragging) {
    With(woLiveUpdate);
    Show(item);
    Drag(QPoint(0, Mid()), QPoint(50, Mid()));
    // 50 px / 4 = 12.5 s, and 60 px give 15 s. The item already follows each move, so the release
    // changes nothing more.
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 12.5);
    QTest::mouseMove(display.get(), QPoint(60, Mid()));
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 15);
    Release(QPoint(60, Mid()));
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 15);
}

TEST_F(WaveformDisplayTest, DraggingAPositionOutOfTheWaveformClearsIt) {
    item->SetCuePosition(ptCueIn, 10);
    Show(item);
    // Three pixels under the last waveform row. Releasing there removes Cue In, which then reads
    // 0, instead of setting it to the time of that column.
    const QPoint below(40, display->WaveRect().bottom() + 3);
    Drag(QPoint(40, Mid()), below);
    Release(below);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 0);
}

TEST_F(WaveformDisplayTest, DraggedCueInRepaintsBeforeTheItemChanges) {
    item->SetCuePosition(ptCueIn, 10);
    Show(item);
    const int y = Mid() + 10;
    EXPECT_EQ(Picture().pixelColor(60, y), Body());
    Drag(QPoint(40, Mid()), QPoint(80, Mid()));
    const QImage dragged = Picture();
    // The drag moves the marker from column 40 to 80, and the columns between now lie before Cue
    // In. They are painted that way while the item still says 10 s.
    for (int x : {41, 60, 79})
        EXPECT_EQ(dragged.pixelColor(x, y), kCue) << x;
    EXPECT_EQ(dragged.pixelColor(81, y), Body());
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 10);
    Release(QPoint(80, Mid()));
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 20);
}

TEST_F(WaveformDisplayTest, ClickWithoutMoveLeavesTheMarkerWhereItWas) {
    item->SetCuePosition(ptCueIn, 10);
    Show(item);
    Click(QPoint(41, Mid())); // one pixel beside the marker: grabbed in the second pass
    // Reports the 10 s of the marker, not the 10.25 s under the mouse at pixel 41.
    EXPECT_EQ(positionClicks, std::vector<TTimeValue>{10});
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 10);
    // The marker stays on its own pixel, not where the mouse went down.
    const QColor cueIn = ColorToQColor(CuePositionCategoryColor(GetCuePositionCategory(ptCueIn)));
    const QImage image = Picture();
    EXPECT_EQ(image.pixelColor(40, Mid() + 10), cueIn);
    EXPECT_EQ(image.pixelColor(41, Mid() + 10), Body());
}

TEST_F(WaveformDisplayTest, EnvelopePointSnapsToFullGainWithinFivePixelsAboveTheTop) {
    TRef<IEnvelopePoint> point = item->GetVolumeEnvelope()->AddPoint(50, -6, "duck");
    Show(item);
    // The point at 50 s is drawn in column 200, above the middle by the offset that belongs to its
    // gain.
    const int y = Mid() - GainToPixelOffset(display->WaveRect(), -6);
    EXPECT_EQ(display->HitTest(200, y).Kind, whkEnvelopePoint);
    Drag(QPoint(200, y), QPoint(200, -4));
    EXPECT_FLOAT_EQ(point->GetValue(), -6); // the item keeps its point while dragging
    Release(QPoint(200, -4));
    // The point is changed in place: the count stays 1, and the reference taken before the drag
    // shows the new gain with the old position and tag.
    ASSERT_EQ(item->GetVolumeEnvelope()->GetCount(), 1);
    EXPECT_FLOAT_EQ(point->GetValue(), 0);
    EXPECT_DOUBLE_EQ(point->GetPosition(), 50);
    EXPECT_EQ(point->GetTag(), "duck");
}

TEST_F(WaveformDisplayTest, EnvelopePointDraggedFurtherAboveIsRemoved) {
    item->GetVolumeEnvelope()->AddPoint(50, -6, "");
    Show(item);
    const int y = Mid() - GainToPixelOffset(display->WaveRect(), -6);
    // Six pixels above the top is beyond the range that snaps, so the release deletes the point.
    // Until then the envelope keeps it.
    Drag(QPoint(200, y), QPoint(200, -6));
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 1);
    Release(QPoint(200, -6));
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 0);
}

TEST_F(WaveformDisplayTest, DraggingFromTheEnvelopeLineAddsAPoint) {
    Show(item);
    // Without points the envelope runs along the top edge at full gain.
    ASSERT_EQ(display->HitTest(100, 0).Kind, whkEnvelopeLine);
    Drag(QPoint(100, 0), QPoint(150, 30));
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 0);
    Release(QPoint(150, 30));
    const TRef<IEnvelope> envelope = item->GetVolumeEnvelope();
    ASSERT_EQ(envelope->GetCount(), 1);
    const TRef<IEnvelopePoint> point = envelope->GetItem(0);
    // The new point lies where the mouse was released, 150 px / 4 = 37.5 s, not at the 25 s where
    // the line was grabbed.
    EXPECT_DOUBLE_EQ(point->GetPosition(), 37.5);
    EXPECT_FLOAT_EQ(point->GetValue(),
                    static_cast<float>(PixelOffsetToGain(display->WaveRect(), 30, false)));
    EXPECT_EQ(point->GetTag(), "");
}

TEST_F(WaveformDisplayTest, ClickOnTheRulerReportsTheTimeUnderTheMouse) {
    Show(item);
    const QRect ruler = display->TimelineRect();
    // Without a ruler the click would land elsewhere and say nothing about it.
    ASSERT_GT(ruler.height(), 0);
    Click(QPoint(120, ruler.center().y()));
    EXPECT_EQ(positionClicks, std::vector<TTimeValue>{30});
}

TEST_F(WaveformDisplayTest, ReadOnlyWithoutNavigationIgnoresTheMouse) {
    item->GetVolumeEnvelope()->AddPoint(50, -6, "");
    // Both options are needed: read only keeps the item from being edited, while zooming by wheel
    // depends on mouse navigation. The gestures below are ones that have an effect in the other
    // tests.
    display->SetOptions((display->GetOptions() - TWaveformOptions{woMouseNavigation}) |
                        TWaveformOptions{woReadOnly});
    Show(item);
    Drag(QPoint(0, Mid()), QPoint(50, Mid()));
    Release(QPoint(50, Mid()));
    const int y = Mid() - GainToPixelOffset(display->WaveRect(), -6);
    Drag(QPoint(200, y), QPoint(200, -6));
    Release(QPoint(200, -6));
    Click(QPoint(120, display->TimelineRect().center().y()));
    Wheel(QPoint(100, Mid()), 120);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 0);
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 1);
    EXPECT_TRUE(cueClicks.empty());
    EXPECT_TRUE(positionClicks.empty());
    EXPECT_EQ(display->Zoom(), 1);
}

TEST_F(WaveformDisplayTest, CueDataTestPlaysTheMovedPosition) {
    With(woCueDataTest);
    Show(item);
    Drag(QPoint(0, Mid()), QPoint(50, Mid()));
    Release(QPoint(50, Mid()));
    // The same drag reports no position click without woCueDataTest. With it the release also
    // reports the new Cue In, 50 px / 4 = 12.5 s.
    EXPECT_EQ(positionClicks, std::vector<TTimeValue>{12.5});
}

TEST_F(WaveformDisplayTest, CursorShowsWhatTheMouseWouldGrab) {
    item->SetCuePosition(ptCueIn, 10);
    item->GetVolumeEnvelope()->AddPoint(50, -6, "");
    Show(item);
    const int pointY = Mid() - GainToPixelOffset(display->WaveRect(), -6);
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const std::vector<Case> cases{{QPoint(40, Mid()), Qt::SplitHCursor},
                                  {QPoint(200, pointY), Qt::SizeAllCursor},
                                  {QPoint(300, Mid()), Qt::ArrowCursor}};
    for (const Case& c : cases) {
        QTest::mouseMove(display.get(), c.at);
        EXPECT_EQ(display->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    // The envelope line between the item's start and the point.
    int envelopeY = -1;
    // The line slopes down towards the point, so its height at column 100 is searched from the top
    // instead of being worked out here.
    for (int y = 0; y < Mid() && envelopeY < 0; ++y)
        if (display->HitTest(100, y).Kind == whkEnvelopeLine)
            envelopeY = y;
    ASSERT_GE(envelopeY, 0);
    QTest::mouseMove(display.get(), QPoint(100, envelopeY));
    EXPECT_EQ(display->cursor().shape(), Qt::SizeVerCursor);
    // The marker at column 40 gave the split cursor before; in read only mode it cannot be
    // grabbed, so the arrow stays.
    With(woReadOnly);
    QTest::mouseMove(display.get(), QPoint(40, Mid()));
    EXPECT_EQ(display->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WaveformDisplayTest, DroppedCuePositionTypeSetsThePosition) {
    TSelectorWidget selector;
    display->Source = &selector;
    Show(item);
    // Left empty: whether the drag is accepted depends on its source, not on its data.
    QMimeData mime;
    const QColor fadeOut =
        ColorToQColor(CuePositionCategoryColor(GetCuePositionCategory(ptFadeOut)));
    QDragEnterEvent enter(QPoint(120, Mid()), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(display.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(Picture().pixelColor(120, Mid() + 10), fadeOut);
    QDragMoveEvent move(QPoint(160, Mid()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(display.get(), &move);
    QImage moved = Picture();
    EXPECT_EQ(moved.pixelColor(160, Mid() + 10), fadeOut);
    EXPECT_NE(moved.pixelColor(120, Mid() + 10), fadeOut);
    // Leaving takes the preview away and ends the drag without touching the item, whose fade out
    // is still 0.
    QDragLeaveEvent leave;
    QApplication::sendEvent(display.get(), &leave);
    EXPECT_NE(Picture().pixelColor(160, Mid() + 10), fadeOut);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 0);

    // The leave ended the first drag, so a new enter has to come before the drop. The drop at
    // column 200 sets 200 / 4 = 50 s.
    QApplication::sendEvent(display.get(), &enter);
    QDropEvent drop(QPointF(200, Mid()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(display.get(), &drop);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 50);
    // Without a selector the drag is refused.
    display->Source = nullptr;
    // A new event, because the first one already carries the accepted flag.
    QDragEnterEvent refused(QPoint(120, Mid()), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(display.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(WaveformDisplayTest, SkinComesFromTheWaveformSkinSection) {
    TTempFolder folder;
    WriteBytes(folder.File("skin.ini"), "[Waveform]\nNormalColor=#0000FF\nPositionLineWidth=5\n");
    instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    // A second display, created after the configuration is set, since the one of the fixture was
    // built without this skin.
    TWaveformDisplay skinned(nullptr, Inst());
    // The skin text is in the order red, green, blue, while the colour value has blue in its
    // highest byte, so #0000FF becomes 0xFF0000.
    EXPECT_EQ(skinned.Skin().GetColor(wcNormal), 0xFF0000);
    EXPECT_EQ(skinned.Skin().PositionLineWidth, 5);
    // Takes the configuration out of the instance while its temporary folder still exists.
    instance->SetConfig(nullptr);
}

} // namespace
} // namespace kestrova::test
