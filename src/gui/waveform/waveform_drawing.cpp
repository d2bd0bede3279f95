/*
 * Paints one frame of the waveform and, separately, the time ruler. DrawWaveformPeaks fills the
 * frame with the inactive colour and, for an item that can be drawn, hands over to a TFrameDrawer.
 * That object first collects the envelope, cue positions and fade end, then paints in layers that
 * all read these values: peak columns, envelope, position line, cue markers. The ruler goes into
 * its own image, which DrawWaveformTimeline fills at whatever size it has, so
 * SetTimelineBitmapHeight has to run before it when the font changes.
 */
#include "gui/waveform/waveform_drawing.h"

#include "core/contracts/cue_data.h"
#include "core/cue_positions.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/gain.h"
#include "core/time_text.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/waveform/waveform_mapping.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr const char* kPositionFormat = "hh:n!n:ss.zzz";

// Chooses the side of the marker line its texts stand on; types not listed here get them on the
// left.
bool TextRightOfLine(TCuePositionType type) {
    switch (type) {
    case ptCueIn:
    case ptRamp1:
    case ptRamp2:
    case ptRamp3:
    case ptHookFade:
    case ptHookOut:
        return true;
    default:
        return false;
    }
}

QColor Dimmed(const QColor& color) {
    return QColor(color.red() / 3, color.green() / 3, color.blue() / 3);
}

// Delphi-style lines end before their last point; columns are one pixel wide.
void Column(QPainter& canvas, int x, int top, int bottom, const QColor& color) {
    // The row at bottom is left out: top 10 and bottom 15 fill five pixels. An empty or reversed
    // span paints nothing.
    if (bottom > top)
        canvas.fillRect(x, top, 1, bottom - top, color);
}

// The caption at the top and the time at the bottom of a marker line at x.
void MarkerTexts(QPainter& canvas, const QRect& rect, int x, bool right, const std::string& label,
                 const std::string& time) {
    // Measures with the font already set on the canvas, so the caller has to set it first.
    const QFontMetrics metrics(canvas.font());
    auto place = [&](const std::string& text, int top) {
        if (text.empty())
            return;
        const QString qtext = ToQString(text);
        const int width = metrics.horizontalAdvance(qtext);
        // Leaves a gap of 4 pixels to the line. With x = 100 and a 30 pixel wide text, it starts
        // at 104 on the right or at 66 on the left.
        const int left = right ? x + 4 : x - 4 - width;
        // drawText expects the baseline, hence the ascent added to the top edge.
        canvas.drawText(left, top + metrics.ascent(), qtext);
    };
    place(label, rect.top());
    place(time, rect.bottom() + 1 - metrics.height() - 1);
}

// Draws a single frame and keeps references to the canvas and the frame, so it must not outlive
// them. Skin and Item are dereferenced on construction and must not be null.
class TFrameDrawer {
public:
    TFrameDrawer(QPainter& canvas, const TWaveformFrame& frame)
        : m_canvas(canvas), m_frame(frame), m_skin(*frame.Skin), m_item(*frame.Item) {}

    void Draw() {
        m_duration = m_item.GetDuration();
        TRef<IEnvelope> envelope(m_frame.WorkEnvelope);
        // A work envelope in the frame takes precedence over the item's own, so an unfinished edit
        // shows without changing the item.
        if (!envelope)
            envelope = m_item.GetVolumeEnvelope();
        // Borrowed pointer: the local reference above keeps the envelope alive until Draw returns.
        m_envelope = envelope.get();
        if (m_envelope)
            m_envelope->GetSortedPoints(m_envelopeTimes, m_envelopeGains);
        for (size_t i = 0; i < m_positions.size(); ++i)
            m_positions[i] = m_item.GetCuePosition(static_cast<TCuePositionType>(i));
        // A negative DragPosition means no drag. The override touches only the local copy and
        // comes before CalcFadeEnd, so the fade follows the dragged marker too.
        if (m_frame.DragPosition >= 0)
            m_positions[m_frame.DragType] = m_frame.DragPosition;
        m_fadeEnd = CalcFadeEnd(TRef<IInstanceData>(m_frame.Instance), m_positions, m_duration,
                                m_item.GetFadeDuration());
        const QRect& rect = m_frame.Rect;
        const int left = std::max(Pixel(0), rect.left());
        // right is exclusive, while QRect's corner points are inclusive, hence the right - 1
        // below.
        const int right = std::min(Pixel(m_duration), rect.left() + rect.width());
        m_audio = QRect(QPoint(left, rect.top()), QPoint(right - 1, rect.bottom()));
        // When the audio lies outside the visible range no column is left to paint, but m_audio
        // still has the frame's full height for the values below.
        if (right > left)
            m_canvas.fillRect(m_audio, Color(wcBackground));
        m_height = m_audio.height();
        m_mid = m_audio.top() + m_height / 2;
        DrawColumns(left, right);
        if (m_frame.Options.Contains(woVolumeEnvelope))
            DrawEnvelope();
        if (m_frame.Options.Contains(woCurrentPositionLine) && m_frame.Position >= 0)
            DrawPositionLine();
        m_canvas.setFont(FontRecordToQFont(m_skin.GetFont(wfCuePosition)));
        if (m_frame.Options.Contains(woCueData)) {
            DrawCuePositions();
            DrawCueDataItems();
        }
    }

private:
    int Pixel(TTimeValue time) const {
        return FramePixel(time, m_frame.Offset, m_frame.Resolution);
    }
    QColor Color(TWaveformColor color) const { return ColorToQColor(m_skin.GetColor(color)); }

    void DrawColumns(int left, int right) {
        const bool withEnvelope = m_frame.Options.Contains(woVolumeEnvelope) && m_envelope;
        const float amplification = m_item.GetAmplification();
        const TTimeValue cueIn = m_positions[ptCueIn];
        const TTimeValue cueOut = m_positions[ptCueOut];
        const TTimeValue fadeOut = m_positions[ptFadeOut];
        const TSingleArray& data = *m_frame.Data;
        const int top = m_audio.top();
        for (int x = left; x < right; ++x) {
            const TTimeValue time = x / m_frame.Resolution + m_frame.Offset;
            double gainDB = amplification;
            // Decibels add where linear gains would multiply, so the envelope is summed with the
            // amplification before the one conversion.
            if (withEnvelope)
                gainDB += m_envelope->GetValueAtPosition(time, m_duration);
            double gain = DBToLinear(gainDB);
            // Linear fade: from 100 to 110, time 105 halves the gain. Testing m_fadeEnd first also
            // avoids a division by zero when the fade has no length. A fadeOut of 0 or less means
            // no fade.
            if (fadeOut > 0 && time >= fadeOut)
                gain =
                    time >= m_fadeEnd ? 0 : gain * (1 - (time - fadeOut) / (m_fadeEnd - fadeOut));
            QColor color;
            // Cue in is inclusive and cue out exclusive; a cue out of 0 or less leaves the range
            // open to the end.
            if (time >= cueIn && (time < cueOut || cueOut <= 0)) {
                if (m_frame.Options.Contains(woCurrentPositionColor) && m_frame.Position > 0 &&
                    time < m_frame.Position)
                    color = Color(wcPlayed);
                else
                    color = Color(m_frame.Focused ? wcFocused : wcNormal);
            } else {
                color = Color(wcCue);
            }
            // Data holds one peak per frame column, counted from the frame's left edge;
            // DrawWaveformPeaks has checked the length.
            const double peak = std::clamp<double>(data[x - m_frame.Rect.left()], -2, 2);
            auto line = [&](double value, const QColor& lineColor) {
                // The bar is mirrored about the middle: value 0.5 at height 100 runs from top + 25
                // to top + 75. The m_mid + 1 below keeps one pixel visible for silence.
                const int from = top + static_cast<int>((1 - value) * m_height / 2);
                const int to =
                    std::max(m_mid + 1, top + static_cast<int>((1 + value) * m_height / 2));
                Column(m_canvas, x, from, to, lineColor);
            };
            // The peak before gain goes underneath in a darker shade, so it must be drawn first;
            // the bar with gain then covers its inner part.
            if (gain < 1)
                line(peak, Dimmed(color));
            line(peak * gain, color);
        }
    }

    void DrawEnvelope() {
        QPen pen(Color(wcEnvelopeLine));
        pen.setWidth(m_skin.EnvelopeLineWidth);
        m_canvas.setPen(pen);
        m_canvas.setBrush(Color(wcEnvelope));
        const int full = GainToPixelOffset(m_audio, 0);
        QPolygon upper, lower;
        auto add = [&](int x, int offset) {
            upper << QPoint(x, m_mid - offset);
            lower << QPoint(x, m_mid + offset);
        };
        // Both outlines start and end at gain 0. drawPolygon closes them along that level, so the
        // fill lies between it and the curve; without points only a flat line remains.
        add(Pixel(0), full);
        for (size_t i = 0; i < m_envelopeTimes.size(); ++i)
            add(Pixel(m_envelopeTimes[i]), GainToPixelOffset(m_audio, m_envelopeGains[i]));
        add(Pixel(m_duration), full);
        m_canvas.drawPolygon(upper);
        m_canvas.drawPolygon(lower);
        for (size_t i = 0; i < m_envelopeTimes.size(); ++i) {
            const int x = Pixel(m_envelopeTimes[i]);
            const int offset = GainToPixelOffset(m_audio, m_envelopeGains[i]);
            for (int y : {m_mid - offset, m_mid + offset}) {
                // The box from (x - 1, y - 2) to (x + 3, y + 3), outlined in the line's colour.
                const QRect box(QPoint(x - 1, y - 2), QPoint(x + 2, y + 2));
                m_canvas.fillRect(box, Color(wcEnvelopeLine));
                m_canvas.fillRect(box.adjusted(1, 1, -1, -1), Color(wcEnvelopeBox));
            }
        }
        m_canvas.setBrush(Qt::NoBrush);
    }

    void DrawPositionLine() {
        const int x = Pixel(m_frame.Position);
        const int width = std::max(m_skin.PositionLineWidth, 1);
        // A pen of width w is centred on the line: w / 2 to the left of it.
        m_canvas.fillRect(x - width / 2, m_frame.Rect.top(), width, m_frame.Rect.height() - 1,
                          Color(wcPosition));
    }

    void DrawCuePositions() {
        const bool labels = m_frame.Options.Contains(woCueDataLabel);
        const bool times = m_frame.Options.Contains(woCueDataPosition);
        const QRect& rect = m_frame.Rect;
        for (size_t i = 0; i < m_positions.size(); ++i) {
            const auto type = static_cast<TCuePositionType>(i);
            const TTimeValue value = m_positions[i];
            // Zero or less counts as not set, so a cue at the very start gets no marker.
            if (value <= 0)
                continue;
            const QColor color =
                ColorToQColor(CuePositionCategoryColor(GetCuePositionCategory(type)));
            const int x = Pixel(value);
            m_canvas.setPen(QPen(color, 1));
            Column(m_canvas, x, rect.top(), rect.bottom(), color);
            // Two lines run from the top and bottom of the fade marker and meet at mid-height
            // where the fade ends.
            if (type == ptFadeOut && m_frame.Options.Contains(woFadeEnvelope)) {
                const QPoint tip(Pixel(m_fadeEnd), rect.top() + m_height / 2);
                m_canvas.drawLine(QPoint(x, rect.top()), tip);
                m_canvas.drawLine(tip, QPoint(x, rect.bottom() - 1));
            }
            MarkerTexts(m_canvas, rect, x, TextRightOfLine(type),
                        labels ? CuePositionTypeCaption(type) : std::string(),
                        times ? FormatTimeValue(kPositionFormat, true, value) : std::string());
        }
    }

    void DrawCueDataItems() {
        const TRef<ICueData> cueData = m_item.GetCueData();
        if (!cueData)
            return;
        const bool labels = m_frame.Options.Contains(woCueDataLabel);
        const bool times = m_frame.Options.Contains(woCueDataPosition);
        const QRect& rect = m_frame.Rect;
        const QColor color = Color(wcCueData);
        m_canvas.setPen(QPen(color, 1));
        for (int32_t i = 0; i < cueData->GetCount(); ++i) {
            const TRef<ICueDataItem> entry = cueData->GetItem(i);
            const TTimeValue value = entry->GetPosition();
            const int x = Pixel(value);
            // Unlike cue positions, an item at position 0 is drawn as well.
            Column(m_canvas, x, rect.top(), rect.bottom(), color);
            MarkerTexts(m_canvas, rect, x, true, labels ? entry->GetParameters() : std::string(),
                        times ? FormatTimeValue(kPositionFormat, true, value) : std::string());
        }
    }

    QPainter& m_canvas;
    const TWaveformFrame& m_frame;
    const TWaveformSkin& m_skin;
    IPlaylistItem& m_item;
    IEnvelope* m_envelope = nullptr;
    // Parallel to m_envelopeGains: the same index gives one point's time and gain. Both stay empty
    // without an envelope.
    TTimeValueArray m_envelopeTimes;
    TSingleArray m_envelopeGains;
    TCuePositions m_positions{};
    TTimeValue m_duration = 0;
    TTimeValue m_fadeEnd = 0;
    QRect m_audio;
    int m_height = 0;
    int m_mid = 0;
};

} // namespace

void DrawWaveformPeaks(QPainter& canvas, const TWaveformFrame& frame) {
    // Checked before the canvas is touched, and even when there is no item to draw.
    if (!frame.Data || static_cast<int>(frame.Data->size()) != frame.Rect.width())
        throw Exception("Data array length does not match drawing rect size");
    canvas.save();
    const QColor inactive = ColorToQColor(frame.Skin->GetColor(wcInactive));
    // Stays visible wherever the item has no audio, and across the whole frame when nothing can be
    // drawn.
    canvas.fillRect(frame.Rect, inactive);
    IPlaylistItem* item = frame.Item;
    if (item && item->IsCueable() && item->GetDuration() != 0 && frame.Resolution != 0) {
        // Held until Draw has returned, because Draw reads the item in many separate steps.
        TReadBracket<IPlaylistItem> lock(item);
        TFrameDrawer(canvas, frame).Draw();
    }
    canvas.restore();
}

void ClearWaveformTimeline(QImage& bitmap, const TWaveformSkin& skin, bool active) {
    bitmap.fill(ColorToQColor(skin.GetColor(active ? wcTimelineBackground : wcInactive)));
}

// The 4 extra pixels are the rows above the text, where DrawWaveformTimeline puts its 3 pixel
// ticks.
int TimelineHeight(const TWaveformSkin& skin) {
    return QFontMetrics(FontRecordToQFont(skin.GetFont(wfTimeline))).height() + 4;
}

void SetTimelineBitmapHeight(QImage& bitmap, const TWaveformSkin& skin) {
    const int height = TimelineHeight(skin);
    // A new image has undefined pixels and must be filled before it is shown. The minimum width of
    // 1 avoids a null image, which could not be painted on.
    if (bitmap.height() != height)
        bitmap = QImage(std::max(bitmap.width(), 1), height, QImage::Format_RGB32);
}

void DrawWaveformTimeline(QImage& bitmap, const TWaveformSkin& skin, int scroll,
                          TTimeValue timeOffset, TTimeValue position, double resolution) {
    ClearWaveformTimeline(bitmap, skin, true);
    if (resolution == 0)
        return;
    QPainter canvas(&bitmap);
    const QColor color = ColorToQColor(skin.GetColor(wcTimeline));
    canvas.setPen(QPen(color, 1));
    canvas.setFont(FontRecordToQFont(skin.GetFont(wfTimeline)));
    const QFontMetrics metrics(canvas.font());
    // Labels before the offset are negative, so a positive timeOffset needs room for the minus
    // sign.
    const int labelWidth =
        metrics.horizontalAdvance(timeOffset > 0 ? "-00:00:00.000" : "00:00:00.000");
    const TTimelineStep step = TimelineStep(labelWidth, resolution);
    if (step.Step <= 0)
        return;
    auto pixel = [&](TTimeValue time) { return static_cast<int>(resolution * time - scroll); };
    // start and end are label times, which lie timeOffset below item times: scroll 500, resolution
    // 100 and offset 2 give a start of 3.
    const TTimeValue start = scroll / resolution - timeOffset;
    const TTimeValue end = (bitmap.width() + scroll) / resolution - timeOffset;
    // trunc rounds towards zero, so one step is taken off first to begin no later than start. With
    // start 2.5 and step 1, first is 1; the loop skips 1 and 2 and labels 3.
    const TTimeValue first = std::trunc((start - step.Step) / step.Step) * step.Step;
    for (long long k = 0;; ++k) {
        // Counted rather than summed, so that many small steps do not drift.
        const TTimeValue t = first + k * step.Step;
        if (t >= end)
            break;
        if (t < start)
            continue;
        const int x = pixel(t + timeOffset);
        canvas.fillRect(x, 0, 1, 3, color);
        const QString label = ToQString(TimelineLabel(t, step.Format));
        canvas.drawText(x - metrics.horizontalAdvance(label) / 2, 4 + metrics.ascent(), label);
    }
    // position is an item time, so no timeOffset is added. A negative value draws no line.
    if (position >= 0) {
        const int x = pixel(position);
        canvas.fillRect(x - 1, 0, 2, bitmap.height(), ColorToQColor(skin.GetColor(wcPosition)));
    }
}

} // namespace kestrova
