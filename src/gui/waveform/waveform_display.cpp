/*
 * Shows an item's peaks, cue marks, volume envelope and ruler, and turns mouse gestures into edits
 * of that item. Painting is lazy: changes clear m_dataValid or m_drawingValid and request an
 * update, and paintEvent then runs FetchData, which fills m_data with one peak per pixel column,
 * and Draw, which renders into cached bitmaps. Messages from the item and analyzer arrive through
 * m_queue and only invalidate. A gesture keeps its starting point in m_hit from press to release.
 * Envelope edits go to a clone that FinishMouse writes back, while cue data items are moved
 * directly.
 */
#include "gui/waveform/waveform_display.h"

#include "core/clock.h"
#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/debug_trace.h"
#include "core/vcl_message_queue.h"
#include "gui/waveform/cue_position_type_selector.h"
#include "gui/waveform/dummy_peak_analyzer.h"
#include "gui/waveform/waveform_drawing.h"
#include "gui/widgets/busy_wheel.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {
// Milliseconds, for the position timer and the busy timer alike: 20 ticks a second.
constexpr int kTimerInterval = 50;
constexpr int kSnapDistance = 5; // pixels beyond the waveform that still count as its edge

ICuePositionTypeSelector* SelectorOf(QObject* source) {
    return dynamic_cast<ICuePositionTypeSelector*>(source);
}
} // namespace

TWaveformDisplay::TWaveformDisplay(QWidget* parent, const TInstanceRef& instance)
    : QWidget(parent), m_instance(instance),
      m_options{woCurrentPositionLine, woCueData,        woCueDataLabel, woCueDataPosition,
                woFadeEnvelope,        woVolumeEnvelope, woTimeline,     woScrollbar,
                woMouseNavigation} {
    // Qt no longer clears the background, so paintEvent has to cover the area itself with the two
    // bitmaps.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    if (const TRef<IConfiguration> config = instance->GetConfig())
        m_skin.LoadFromConfig(*config, "skin", "", {"Waveform"});
    m_queue = new TVCLMessageQueue(instance, this);
    m_queue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int v) { ScrollBarMoved(v); });
    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(kTimerInterval);
    connect(m_positionTimer, &QTimer::timeout, this, [this] { PositionTimerTick(); });
    m_positionTimer->start();
    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(kTimerInterval);
    connect(m_busyTimer, &QTimer::timeout, this, [this] { BusyTimerTick(); });
    // Both calls use m_scrollBar, so they must follow its creation.
    UpdateLayout();
    UpdateScrollBar();
}

TWaveformDisplay::~TWaveformDisplay() {
    m_positionTimer->stop();
    m_busyTimer->stop();
    // The queue's handler calls into this object, so timers and observing end before the queue is
    // released and its pointer cleared.
    if (m_item)
        m_queue->StopObserving(m_item.get());
    if (m_analyzer)
        m_queue->StopObserving(m_analyzer.get());
    m_queue->ReleaseFromOwner();
    m_queue = nullptr;
}

void TWaveformDisplay::SetItem(const TRef<IPlaylistItem>& item) {
    if (item == m_item)
        return;
    if (m_item)
        m_queue->StopObserving(m_item.get());
    // The analyzer was made for the old item and the work envelope is a clone of that item's
    // envelope, so both go before m_item changes. FetchData creates the next analyzer when it
    // finds none.
    ReleaseAnalyzer();
    m_busyTimer->stop();
    DropWorkEnvelope();
    m_dragPosition = -1;
    m_item = item;
    m_data.assign(static_cast<size_t>(std::max(width(), 0)), 0.0f);
    if (m_item)
        m_queue->Observe(m_item.get());
    m_zoom.HasItem = static_cast<bool>(m_item);
    m_zoom.Duration = m_item ? m_item->GetDuration() : 0;
    m_zoom.Reset();
    UpdateScrollBar();
    InvalidateData();
}

void TWaveformDisplay::SetOptions(TWaveformOptions value) {
    if (value == m_options)
        return;
    m_options = value;
    UpdateScrollBar();
    UpdateLayout();
    // Options change what is drawn and the height left for it, but not the width, so the peaks
    // stay valid and need no new fetch.
    InvalidateDrawing();
}

void TWaveformDisplay::ZoomIn(int x) {
    if (m_zoom.ZoomIn(x)) {
        UpdateScrollBar();
        InvalidateData();
    }
}

void TWaveformDisplay::ZoomOut(int x) {
    if (m_zoom.ZoomOut(x)) {
        UpdateScrollBar();
        InvalidateData();
    }
}

void TWaveformDisplay::ResetZoom() {
    if (!m_item || m_zoom.Zoom() == 1)
        return;
    m_zoom.Reset();
    UpdateScrollBar();
    InvalidateData();
}

void TWaveformDisplay::SetScroll(int value) {
    const int old = m_zoom.Scroll();
    m_zoom.SetScroll(value);
    // Compares with the scroll m_zoom has kept, not with the value asked for, so a request without
    // effect costs no fetch.
    if (m_zoom.Scroll() != old) {
        UpdateScrollBar();
        InvalidateData();
    }
}

void TWaveformDisplay::ReleaseAnalyzer() {
    if (m_analyzer)
        m_queue->StopObserving(m_analyzer.get());
    m_analyzer = nullptr;
}

void TWaveformDisplay::SetAnalyzer(const TRef<IPeakAnalyzer>& analyzer) {
    ReleaseAnalyzer();
    m_analyzer = analyzer;
    if (m_analyzer)
        m_queue->Observe(m_analyzer.get());
}

void TWaveformDisplay::RestartWaveformAnalysis() {
    if (!m_item)
        return;
    // The cache is cleared through the old analyzer while it is still held. DropAnalyzer leaves
    // this step out and so replaces the analyzer without clearing cached peaks.
    if (m_analyzer)
        m_analyzer->ClearCache();
    ReleaseAnalyzer();
    InvalidateData();
}

void TWaveformDisplay::DropAnalyzer() {
    ReleaseAnalyzer();
    InvalidateData();
}

// Needs a non-null m_item. Only the first registered class is tried; a missing factory, an empty
// class list or an object without the interface ends at the dummy, as does an item that is no
// file. The result is therefore an analyzer in each of these cases, and FetchData can use it
// without a test.
TRef<IPeakAnalyzer> TWaveformDisplay::CreateAnalyzer() {
    if (m_item->IsFile()) {
        IFactory* factory = m_instance->GetFactory();
        const TFactoryClassList classes =
            factory ? factory->GetClasses(IPeakAnalyzer::IID) : TFactoryClassList{};
        if (!classes.empty()) {
            if (auto analyzer =
                    Supports<IPeakAnalyzer>(classes.front()->CreateInstance(m_instance))) {
                analyzer->Initialize(m_item);
                return analyzer;
            }
        }
    }
    return TRef<IPeakAnalyzer>(New<TDummyPeakAnalyzer>(m_instance));
}

// Does no work itself: update() lets Qt merge several requests into one paint. New peaks need a
// new picture, so both flags fall together.
void TWaveformDisplay::InvalidateData() {
    m_dataValid = false;
    m_drawingValid = false;
    update();
}

void TWaveformDisplay::InvalidateDrawing() {
    m_drawingValid = false;
    update();
}

void TWaveformDisplay::FetchData() {
    // Set before the work, so an invalidation raised during the fetch stays in force for the next
    // paint, and a failing analyzer is not called again on each repaint.
    m_dataValid = true;
    const int w = width();
    m_data.assign(static_cast<size_t>(std::max(w, 0)), 0.0f);
    m_zoom.Width = w;
    m_zoom.Duration = m_item ? m_item->GetDuration() : 0;
    if (m_item && w > 0 && m_zoom.Duration > 0) {
        try {
            if (!m_analyzer)
                SetAnalyzer(CreateAnalyzer());
            // Offset and resolution are stored with the peaks they were fetched for; Draw passes
            // these stored values on instead of asking m_zoom again.
            m_offset = m_zoom.Offset();
            m_resolution = m_zoom.Resolution();
            m_busy = !m_analyzer->GetData(m_offset, m_resolution, m_data);
        } catch (const std::exception& e) {
            // The frame shows no peaks rather than taking the window down with it.
            DebugTrace(std::string("Waveform: ") + e.what());
            std::fill(m_data.begin(), m_data.end(), 0.0f);
            m_busy = false;
        }
    } else {
        m_busy = false;
        SetAnalyzer(TRef<IPeakAnalyzer>(New<TDummyPeakAnalyzer>(m_instance)));
    }
    // The timer runs only while the analyzer reports unfinished peaks, and its ticks merely
    // repaint to turn the wheel. Better peaks are fetched when the analyzer sends its data-ready
    // message.
    if (m_busy)
        m_busyTimer->start();
    else
        m_busyTimer->stop();
    UpdateLayout();
    m_drawingValid = false;
}

// Stacks waveform, ruler and scroll bar from top to bottom, the waveform taking what the others
// leave. With a height of 200, a bar of 16 and a ruler of 20, the waveform gets rows 0 to 163, the
// ruler starts at 164 and the bar at 184.
void TWaveformDisplay::UpdateLayout() {
    m_zoom.Width = width();
    const int w = std::max(width(), 1);
    int waveHeight = height();
    const bool scrollbar = m_options.Contains(woScrollbar);
    const int barHeight = scrollbar ? m_scrollBar->sizeHint().height() : 0;
    waveHeight -= barHeight;
    m_scrollBar->setVisible(scrollbar);
    m_scrollBar->setGeometry(0, height() - barHeight, width(), barHeight);
    const int rulerHeight = m_options.Contains(woTimeline) ? TimelineHeight(m_skin) : 0;
    waveHeight = std::max(waveHeight - rulerHeight, 0);
    m_waveRect = QRect(0, 0, width(), waveHeight);
    m_timelineRect = QRect(0, waveHeight, width(), rulerHeight);
    // The sides are at least 1, because a QImage with a zero side is null and cannot be painted
    // on. A new bitmap has undefined pixels, so a caller has to leave the drawing marked invalid.
    if (m_waveBitmap.size() != QSize(w, std::max(waveHeight, 1)))
        m_waveBitmap = QImage(w, std::max(waveHeight, 1), QImage::Format_RGB32);
    if (m_timelineBitmap.size() != QSize(w, std::max(rulerHeight, 1)))
        m_timelineBitmap = QImage(w, std::max(rulerHeight, 1), QImage::Format_RGB32);
}

void TWaveformDisplay::UpdateScrollBar() {
    // Without the blocker, setRange could clamp the bar and send that value back through
    // ScrollBarMoved into m_zoom. If the maximum falls from 900 to 300 while the bar stands at
    // 700, it would report 300 and overwrite the scroll m_zoom has just worked out.
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setRange(0, m_zoom.ScrollMaximum());
    m_scrollBar->setPageStep(std::max(width(), 1));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(m_zoom.Scroll());
}

void TWaveformDisplay::ScrollBarMoved(int value) {
    if (value == m_zoom.Scroll())
        return;
    SetScroll(value);
    // SetScroll updates the bar only after a change; when m_zoom keeps its old scroll, this call
    // puts the thumb back.
    UpdateScrollBar();
}

void TWaveformDisplay::Draw() {
    m_drawingValid = true;
    // Asked once per drawing, so ruler and waveform show the same position; -1 stands for none.
    const TTimeValue position = OnGetPosition ? OnGetPosition() : -1;
    if (m_options.Contains(woTimeline) && m_timelineRect.height() > 0) {
        const bool active = m_item && m_item->IsCueable() && m_item->GetDuration() > 0;
        if (active)
            DrawWaveformTimeline(m_timelineBitmap, m_skin, m_zoom.Scroll(), 0,
                                 m_options.Contains(woCurrentPositionLine) ? position : -1,
                                 m_resolution);
        else
            ClearWaveformTimeline(m_timelineBitmap, m_skin, false);
    }
    TWaveformFrame frame;
    // The frame borrows bare pointers to members of this object and is used only within this call.
    frame.Instance = m_instance.get();
    frame.Rect = QRect(0, 0, m_waveBitmap.width(), m_waveBitmap.height());
    // At a widget width of 0 the bitmap is still 1 pixel wide while the peaks are empty; this
    // brings the array to the frame's width.
    if (static_cast<int>(m_data.size()) != frame.Rect.width())
        m_data.assign(static_cast<size_t>(frame.Rect.width()), 0.0f);
    frame.Data = &m_data;
    frame.WorkEnvelope = m_workEnvelope.get();
    frame.DragType = m_dragType;
    frame.DragPosition = m_dragPosition;
    frame.Focused = hasFocus();
    frame.Position = position;
    frame.Resolution = m_resolution;
    frame.Offset = m_offset;
    frame.Item = m_item.get();
    frame.Skin = &m_skin;
    frame.Options = m_options;
    QPainter canvas(&m_waveBitmap);
    DrawWaveformPeaks(canvas, frame);
    // Remembered for PositionTimerTick, which compares the current pixel with it.
    m_lastPositionPixel = m_zoom.TimeToPixel(position);
}

void TWaveformDisplay::paintEvent(QPaintEvent*) {
    // The order matters: FetchData clears m_drawingValid, so the test below then redraws with the
    // new peaks.
    if (!m_dataValid)
        FetchData();
    if (!m_drawingValid)
        Draw();
    QPainter painter(this);
    if (m_busy) {
        // The wheel goes onto a copy, so the cached bitmap stays free of it and each frame can
        // start from the same picture.
        QImage copy = m_waveBitmap.copy();
        QPainter wheel(&copy);
        const double day = GetClock().Now().Value;
        // The phase comes from the time of day, not from a tick counter, so late ticks do not slow
        // the wheel. It makes 1.5 rounds a second in 12 steps: 10.5 seconds after midnight gives
        // 15.75 rounds, step 189 and phase 9.
        const double rounds = (day - std::floor(day)) * 86400.0 * 1.5;
        const int phase = static_cast<int>(std::floor(rounds * 12)) % 12;
        DrawBusyWheel(wheel, copy.rect().center(), copy.height() / 8, phase);
        wheel.end();
        painter.drawImage(0, 0, copy);
    } else {
        painter.drawImage(0, 0, m_waveBitmap);
    }
    if (m_timelineRect.height() >= 1)
        painter.drawImage(m_timelineRect.topLeft(), m_timelineBitmap);
}

void TWaveformDisplay::resizeEvent(QResizeEvent*) {
    UpdateLayout();
    UpdateScrollBar();
    // There is one peak per pixel column, so a new width needs new peaks and not just a new
    // drawing.
    InvalidateData();
}

void TWaveformDisplay::HandleMessage(const TMessageRef& message) {
    if (m_item && message->GetSender() == m_item->GetObjectID()) {
        m_zoom.Duration = m_item->GetDuration();
        InvalidateDrawing();
    } else if (m_analyzer && message->GetSender() == m_analyzer->GetObjectID() &&
               message->GetMessageType() == kDataReadyMessage) {
        // Fetching again also decides anew whether the peaks are complete and the busy timer may
        // stop. Other messages from the analyzer have no effect.
        InvalidateData();
    }
}

void TWaveformDisplay::PositionTimerTick() {
    if (!OnGetPosition)
        return;
    // Redraws only when the position line reaches another pixel. If a pixel covers 100 ms,
    // playback at normal speed redraws on about every second tick.
    if (m_zoom.TimeToPixel(OnGetPosition()) != m_lastPositionPixel)
        InvalidateDrawing();
}

void TWaveformDisplay::BusyTimerTick() {
    update();
}

bool TWaveformDisplay::BusyTimerActive() const {
    return m_busyTimer->isActive();
}

TWaveformHitInfo TWaveformDisplay::HitTest(int x, int y) const {
    return WaveformHitTest(m_item.get(), m_zoom, m_waveRect, m_timelineRect, m_options, x, y);
}

bool TWaveformDisplay::ReadOnlyClick() const {
    return m_options.Contains(woReadOnly) && !m_options.Contains(woMouseNavigation);
}

// The three belong to one gesture and are dropped together: m_workPoint lies in the clone,
// m_originalPoint is its counterpart in the item's own envelope and stays null when a new point is
// being pulled from the line.
void TWaveformDisplay::DropWorkEnvelope() {
    m_workEnvelope = nullptr;
    m_workPoint = nullptr;
    m_originalPoint = nullptr;
}

void TWaveformDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || ReadOnlyClick())
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    // Kept unchanged until release: later moves are measured from this hit, not from the previous
    // move.
    m_hit = HitTest(pos.x(), pos.y());
    m_dragging = true;
    m_moved = false;
    if (m_options.Contains(woReadOnly) || !m_item)
        return;
    switch (m_hit.Kind) {
    case whkCuePosition:
        // Without live update the item is not touched yet; the position is only drawn as dragged,
        // and FinishMouse stores it.
        if (!m_options.Contains(woLiveUpdate)) {
            m_dragType = m_hit.PositionType;
            m_dragPosition = m_hit.Time;
        }
        if (OnCuePositionClick)
            OnCuePositionClick(m_hit.PositionType);
        break;
    case whkCueDataItem:
        if (OnCueDataItemClick)
            OnCueDataItemClick(m_hit.CueDataItem);
        break;
    case whkEnvelopeLine:
        if (const TRef<IEnvelope> envelope = m_item->GetVolumeEnvelope()) {
            // The new point goes into a clone, so it can be shown and moved while the item's
            // envelope stays as it was until release.
            m_workEnvelope = Supports<IEnvelope>(envelope->Clone(false));
            if (m_workEnvelope) {
                m_workPoint = m_workEnvelope->AddPoint(
                    m_hit.Time,
                    static_cast<float>(PixelOffsetToGain(m_waveRect, pos.y(), m_hit.LowerHalf)),
                    "");
            }
            InvalidateDrawing();
        }
        break;
    case whkEnvelopePoint:
        if (const TRef<IEnvelope> envelope = m_item->GetVolumeEnvelope()) {
            // The read lock spans IndexOf and Clone, so that the index found in the item's
            // envelope names the same point in the clone. The index is negative if the point has
            // left the envelope since the hit test, and then no drag is set up.
            TReadBracket<IEnvelope> lock(envelope.get());
            const int32_t index = envelope->IndexOf(m_hit.EnvelopePoint);
            m_workEnvelope = Supports<IEnvelope>(envelope->Clone(false));
            if (m_workEnvelope && index >= 0) {
                m_originalPoint = m_hit.EnvelopePoint;
                m_workPoint = m_workEnvelope->GetItem(index);
            } else {
                DropWorkEnvelope();
            }
        }
        break;
    default:
        break;
    }
}

void TWaveformDisplay::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!m_dragging) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (!m_options.Contains(woReadOnly)) {
            switch (HitTest(pos.x(), pos.y()).Kind) {
            case whkCuePosition:
            case whkCueDataItem:
                shape = Qt::SplitHCursor;
                break;
            case whkEnvelopeLine:
                shape = Qt::SizeVerCursor;
                break;
            case whkEnvelopePoint:
                shape = Qt::SizeAllCursor;
                break;
            default:
                break;
            }
        }
        setCursor(shape);
        return;
    }
    // A single pixel is enough, and the flag stays set when the pointer returns, so a drag back to
    // its start is not taken for a click.
    if (pos.x() != m_hit.X || pos.y() != m_hit.Y)
        m_moved = true;
    if (m_options.Contains(woReadOnly) || !m_item)
        return;
    switch (m_hit.Kind) {
    case whkWaveform:
        if (m_options.Contains(woMouseNavigation))
            SetScroll(m_hit.Scroll + m_hit.X - pos.x());
        break;
    case whkCuePosition:
        MoveCuePosition(pos.x(), pos.y());
        break;
    case whkCueDataItem:
        // Written to the item on each move, with or without woLiveUpdate, and held within 0 and
        // the item's duration.
        m_hit.CueDataItem->SetPosition(
            std::clamp(PixelToTime(pos.x() + m_hit.Distance), 0.0, m_item->GetDuration()));
        break;
    case whkEnvelopeLine:
    case whkEnvelopePoint:
        MoveEnvelopePoint(pos.x(), pos.y());
        break;
    default:
        break;
    }
}

void TWaveformDisplay::MoveCuePosition(int x, int y) {
    // Pulling a position out of the waveform clears it.
    TTimeValue time = 0;
    if (m_waveRect.contains(x, y))
        time = std::clamp(PixelToTime(x + m_hit.Distance), 0.0, m_item->GetDuration());
    // A time of 0 is a real value in both branches. In FinishMouse only a negative m_dragPosition
    // means that there is nothing to store.
    if (m_options.Contains(woLiveUpdate)) {
        m_item->SetCuePosition(m_hit.PositionType, time);
    } else {
        m_dragType = m_hit.PositionType;
        m_dragPosition = time;
        InvalidateDrawing();
    }
}

void TWaveformDisplay::MoveEnvelopePoint(int x, int y) {
    if (!m_workEnvelope || !m_workPoint)
        return;
    const int px = std::clamp(x + m_hit.Distance, 0, width());
    const int top = m_waveRect.top();
    const int bottom = m_waveRect.top() + m_waveRect.height(); // first row below
    // A slip just past the edge still counts as the edge. With top 0 and bottom 100, y -3 becomes
    // 0 and y 103 becomes 99, while y 105 lies outside and takes the point out of the clone.
    if (y < top && y >= top - kSnapDistance)
        y = top;
    else if (y >= bottom && y < bottom + kSnapDistance)
        y = bottom - 1;
    if (y >= top && y < bottom) {
        // Dragging back inside puts the same point in again, so a removal is decided only by where
        // the button is released.
        if (m_workEnvelope->IndexOf(m_workPoint) < 0)
            m_workEnvelope->Add(m_workPoint);
        m_workPoint->SetPosition(PixelToTime(px));
        m_workPoint->SetValue(
            static_cast<float>(PixelOffsetToGain(m_waveRect, y, m_hit.LowerHalf)));
    } else if (m_workEnvelope->IndexOf(m_workPoint) >= 0) {
        m_workEnvelope->Remove(m_workPoint);
    }
    InvalidateDrawing();
}

void TWaveformDisplay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    setCursor(Qt::ArrowCursor);
    const QPoint pos = event->position().toPoint();
    if (!m_options.Contains(woReadOnly) && m_item)
        FinishMouse(pos.x(), pos.y());
    // A click without a move must not leave the pressed position drawn as a dragged one.
    if (m_dragPosition >= 0) {
        m_dragPosition = -1;
        InvalidateDrawing();
    }
    // Reset last, because FinishMouse still reads the hit.
    m_hit = TWaveformHitInfo();
}

// Works in two stages: the first switch stores the result of a drag, the second reports a press
// without movement as a click through OnPositionClick. A moved cue position returns early, and an
// unmoved one leaves the first switch at once and is reported by the second.
void TWaveformDisplay::FinishMouse(int x, int y) {
    (void)y;
    switch (m_hit.Kind) {
    case whkCuePosition:
        if (!m_moved)
            break;
        if (!m_options.Contains(woLiveUpdate)) {
            const TTimeValue value = m_dragPosition;
            m_dragPosition = -1;
            if (value >= 0)
                m_item->SetCuePosition(m_hit.PositionType, value);
            InvalidateDrawing();
        }
        if (m_options.Contains(woCueDataTest) && OnPositionClick)
            OnPositionClick(m_item->GetCuePosition(m_hit.PositionType));
        return;
    case whkEnvelopePoint:
        if (m_workEnvelope && m_workPoint && m_originalPoint) {
            // A point missing from the clone was pulled out of the waveform, so its original is
            // removed. Otherwise the original takes over the clone's values and remains the same
            // object in the envelope.
            if (m_workEnvelope->IndexOf(m_workPoint) < 0) {
                if (const TRef<IEnvelope> envelope = m_item->GetVolumeEnvelope())
                    envelope->Remove(m_originalPoint);
            } else {
                m_originalPoint->Assign(m_workPoint);
            }
        }
        DropWorkEnvelope();
        InvalidateDrawing();
        break;
    case whkEnvelopeLine:
        // The press has already put a point into the clone, so m_moved is needed to keep a plain
        // click from adding one to the item. A point pulled out again is not added either.
        if (m_moved && m_workEnvelope && m_workPoint && m_workEnvelope->IndexOf(m_workPoint) >= 0)
            if (const TRef<IEnvelope> envelope = m_item->GetVolumeEnvelope())
                envelope->AddPoint(m_workPoint->GetPosition(), m_workPoint->GetValue(), "");
        DropWorkEnvelope();
        InvalidateDrawing();
        break;
    default:
        break;
    }
    if (m_moved || !OnPositionClick)
        return;
    switch (m_hit.Kind) {
    case whkWaveform:
    case whkTimeline:
        OnPositionClick(PixelToTime(x));
        break;
    case whkCuePosition:
        OnPositionClick(m_item->GetCuePosition(m_hit.PositionType));
        break;
    case whkCueDataItem:
        OnPositionClick(m_hit.CueDataItem->GetPosition());
        break;
    default:
        break;
    }
}

void TWaveformDisplay::wheelEvent(QWheelEvent* event) {
    // Accepted even without mouse navigation, so the wheel does not scroll a parent widget
    // instead.
    event->accept();
    if (!m_options.Contains(woMouseNavigation))
        return;
    const int x = static_cast<int>(event->position().x());
    if (event->angleDelta().y() > 0)
        ZoomIn(x);
    else if (event->angleDelta().y() < 0)
        ZoomOut(x);
}

void TWaveformDisplay::focusInEvent(QFocusEvent*) {
    // The focus state is part of the drawn frame, so gaining or losing it needs a new drawing.
    InvalidateDrawing();
}
void TWaveformDisplay::focusOutEvent(QFocusEvent*) {
    InvalidateDrawing();
}

void TWaveformDisplay::dragEnterEvent(QDragEnterEvent* event) {
    ICuePositionTypeSelector* selector = SelectorOf(DragSourceOf(event));
    TCuePositionType type = ptCueIn;
    // The selector is asked only here; its type is kept in m_dragType for the following moves and
    // the drop. Ignoring the event refuses the drag, so Qt sends this widget no moves or drop for
    // it.
    if (!m_item || !selector || !selector->GetSelectedPositionType(type)) {
        event->ignore();
        return;
    }
    m_dragType = type;
    m_dragPosition = PixelToTime(event->position().toPoint().x());
    event->acceptProposedAction();
    InvalidateDrawing();
}

QObject* TWaveformDisplay::DragSourceOf(QDropEvent* event) {
    // Null when the drag comes from another application; SelectorOf then gives null too and the
    // drag is refused.
    return event->source();
}

void TWaveformDisplay::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_item) {
        event->ignore();
        return;
    }
    m_dragPosition = PixelToTime(event->position().toPoint().x());
    event->acceptProposedAction();
    InvalidateDrawing();
}

void TWaveformDisplay::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropPosition = m_dragPosition;
    m_dragPosition = -1;
    InvalidateDrawing();
}

void TWaveformDisplay::dropEvent(QDropEvent* event) {
    // Qt sends no leave before a drop; the drop's own position is where the line was.
    m_dropPosition = PixelToTime(event->position().toPoint().x());
    m_dragPosition = -1;
    if (!m_item)
        return;
    event->acceptProposedAction();
    // A drop is stored at once whether or not woLiveUpdate is set, since no FinishMouse follows
    // it.
    m_item->SetCuePosition(m_dragType, m_dropPosition);
    if (m_options.Contains(woCueDataTest) && OnPositionClick)
        OnPositionClick(m_item->GetCuePosition(m_dragType));
    InvalidateDrawing();
}

} // namespace kestrova
