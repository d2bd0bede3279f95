/*
 * Polls a level source on a timer and paints the result as segmented bars. Tick copies the
 * source's peaks into m_levels and calls update(); Qt then calls paintEvent, which has Render draw
 * the image and copies it to the widget. Setters store their value and ask for a repaint the same
 * way. The message queue follows the current source, so a change of its channels leads back
 * through SetLevelInfo.
 */
#include "gui/meters/peakmeter.h"

#include "core/clock.h"
#include "core/debug_trace.h"
#include "core/gain.h"
#include "core/vcl_message_queue.h"
#include "gui/meters/peakmeter_geometry.h"
#include "gui/qt_colors.h"

#include <QPainter>
#include <QTimer>

namespace kestrova {

TPeakmeter::TPeakmeter(QWidget* parent, const TInstanceRef& instance)
    : QWidget(parent), m_instance(instance) {
    // Qt no longer clears the background before painting, so Render has to cover the whole area;
    // it fills the full image before it draws a bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_queue = new TVCLMessageQueue(instance, this);
    m_queue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer->start();
    SetChannelCount(0);
}

// StopObserving needs the queue, so it comes before ReleaseFromOwner, after which the pointer must
// not be used.
TPeakmeter::~TPeakmeter() {
    m_timer->stop();
    if (m_levelInfo)
        m_queue->StopObserving(m_levelInfo.get());
    m_queue->ReleaseFromOwner();
    m_queue = nullptr;
}

void TPeakmeter::SetLevelInfo(const TRef<ILevelInfo>& levelInfo) {
    // The same source again skips the subscription but still falls through to the channel count
    // below. HandleMessage relies on this to reread the count when the source reports a change.
    if (m_levelInfo != levelInfo) {
        if (m_levelInfo)
            m_queue->StopObserving(m_levelInfo.get());
        m_levelInfo = levelInfo;
        if (m_levelInfo)
            m_queue->Observe(m_levelInfo.get());
    }
    SetChannelCount(m_levelInfo ? m_levelInfo->GetLevelChannelCount() : 0);
}

void TPeakmeter::SetChannelCount(int count) {
    m_levels.SetChannelCount(count);
    update();
}

void TPeakmeter::SetInactive(bool value) {
    m_inactive = value;
    update();
}

void TPeakmeter::SetOptions(TPeakmeterOptions value) {
    m_options = value;
    update();
}

void TPeakmeter::SetVertical(bool value) {
    m_vertical = value;
    update();
}

void TPeakmeter::HandleMessage(const TMessageRef& message) {
    if (message->GetMessageType() == "LEVELINFO_CHANGE")
        SetLevelInfo(m_levelInfo);
}

void TPeakmeter::Tick() {
    TLevelArray levels;
    if (m_levelInfo) {
        // No exception may escape into Qt's event loop, which runs this slot. Clearing the array
        // also drops peaks written before the failure; Update then lets the bars fall step by step
        // instead of blanking them.
        try {
            if (!m_levelInfo->GetLevels(levels))
                levels.clear();
        } catch (const std::exception& e) {
            // A source that fails now simply has no levels this time.
            DebugTrace(std::string("Peakmeter: ") + e.what());
            levels.clear();
        } catch (...) {
            levels.clear();
        }
    }
    m_levels.Update(levels, TickCount64());
    update();
}

const QImage& TPeakmeter::Render() {
    // The image is kept between paints and replaced when the size differs. At least 1 x 1 pixel
    // keeps it valid for QPainter when the widget has no area.
    if (m_bitmap.size() != size())
        m_bitmap = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter canvas(&m_bitmap);
    const TPeakmeterSkin& skin = m_skin;
    const int channels = m_levels.ChannelCount();
    if (channels == 0) {
        canvas.fillRect(m_bitmap.rect(), ColorToQColor(skin.GetColor(pmcEmpty)));
        return m_bitmap;
    }
    canvas.fillRect(m_bitmap.rect(), ColorToQColor(skin.GetColor(pmcBackground)));
    const bool withBox = m_options.Contains(pmoOverloadIndicator);
    const TPeakmeterGeometry geometry(skin, m_bitmap.size(), channels, m_vertical, withBox);
    const int64_t now = TickCount64();
    const int n = geometry.SegmentCount();
    // Runs over the bars, not the channels: the geometry has no bars when the control is too
    // small.
    for (int c = 0; c < static_cast<int>(geometry.Bars().size()); ++c) {
        const QRect& bar = geometry.Bars()[c];
        // Inactive changes just the picture; Tick keeps polling, so the current levels are there
        // when the meter becomes active again.
        const bool overloaded = !m_inactive && m_levels.IsOverloaded(c, now);
        const float level = m_inactive ? TPeakLevels::kNoSignal : m_levels.Level(c);
        if (withBox)
            canvas.fillRect(geometry.OverloadBox(bar),
                            ColorToQColor(skin.GetColor(overloaded ? pmcOverload : pmcUnlit)));
        // With no room for segments n is 0 and the loop body, with its division by n, is not
        // entered.
        for (int i = 1; i <= n; ++i) {
            const double scale = ScaleToDB(static_cast<double>(i) / n);
            int color = pmcUnlit;
            int thickness = pmsUnlitThickness;
            if (level >= scale) {
                const bool upper = scale >= UpperThreshold;
                color = upper ? pmcLitUpper : pmcLit;
                thickness = upper ? pmsUpperThickness : pmsLitThickness;
            }
            // A skin thickness of 0 gives an empty rectangle, which is skipped.
            const QRect segment = geometry.Segment(bar, i, skin.GetSize(thickness));
            if (!segment.isEmpty())
                canvas.fillRect(segment, ColorToQColor(skin.GetColor(color)));
        }
    }
    return m_bitmap;
}

void TPeakmeter::paintEvent(QPaintEvent*) {
    const QImage& bitmap = Render();
    QPainter(this).drawImage(0, 0, bitmap);
}

} // namespace kestrova
