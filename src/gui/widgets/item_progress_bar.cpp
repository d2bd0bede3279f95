/*
 * Paints a playing item's progress by layering filled rectangles, later ones covering earlier
 * ones. DrawItemProgressBar settles the idle case and the optional off-screen buffer, then
 * DrawBars works out the time span shown and draws. DrawRampBar runs first and may take the upper
 * half of the area, the whole of it, or nothing; it reports this through drawMain and mainArea,
 * which DrawBars reads before painting the main bar. Nothing is kept between calls: positions are
 * read afresh from the item and the source.
 */
#include "gui/widgets/item_progress_bar.h"

#include "gui/qt_colors.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova {

namespace {

// A rectangle filled with fill and framed one pixel wide in frame.
void FrameRect(QPainter& painter, const QRect& rect, TColor frame, TColor fill) {
    painter.fillRect(rect, ColorToQColor(frame));
    painter.fillRect(rect.adjusted(1, 1, -1, -1), ColorToQColor(fill));
}

// The pixel of value on a scale from 0 to length over inner: truncated toward zero.
int PixelOf(const QRect& inner, double value, double length) {
    // With inner starting at x = 1 and 100 pixels wide, value 30 of length 120 gives 1 + 25 = 26.
    // The length must not be zero; callers check that first.
    return inner.left() + static_cast<int>(std::trunc(value / length * inner.width()));
}

// Fills from the given x to the right edge. A start left of inner is clamped to its edge, and one
// beyond the right edge paints nothing.
void FillFrom(QPainter& painter, const QRect& inner, int from, TColor color) {
    from = std::max(from, inner.left());
    if (from <= inner.right())
        painter.fillRect(QRect(QPoint(from, inner.top()), inner.bottomRight()),
                         ColorToQColor(color));
}

struct TRamp {
    TTimeValue position;
    TColor color;
};

// Leaves drawMain and mainArea untouched when no ramp lies ahead of pos, so the main bar then gets
// the full area.
void DrawRampBar(QPainter& painter, const QRect& area, IPlaylistItem& item, TTimeValue pos,
                 TTimeValue barStart, TTimeValue end, bool nearest, const TProgressBarColors& colors, bool split,
                 bool& drawMain, QRect& mainArea) {
    const std::array<TRamp, 3> ramps{{{item.GetCuePosition(ptRamp1), colors.Ramp1},
                                      {item.GetCuePosition(ptRamp2), colors.Ramp2},
                                      {item.GetCuePosition(ptRamp3), colors.Ramp3}}};
    const TTimeValue cueIn = item.GetCuePosition(ptCueIn);
    TTimeValue rampEnd = 0;
    TTimeValue rampStart = cueIn;
    TColor rampColor = colors.Ramp1;
    if (nearest) {
        bool found = false;
        for (const TRamp& ramp : ramps) {
            if (ramp.position <= 0)
                continue;
            // Picks the smallest ramp position still ahead of pos, whatever order the ramps are
            // in. The latest one already passed, or cue-in if that is later, becomes the start of
            // the countdown.
            if (ramp.position > pos && (!found || ramp.position < rampEnd)) {
                rampEnd = ramp.position;
                rampColor = ramp.color;
                found = true;
            }
            if (ramp.position <= pos)
                rampStart = std::max(rampStart, ramp.position);
        }
    } else {
        for (const TRamp& ramp : ramps)
            rampEnd = std::max(rampEnd, ramp.position);
    }
    // A ramp beyond the end of the bar is cut off there. With no ramp found rampEnd stays 0, and
    // the test below rejects positions from 0 upwards.
    rampEnd = std::min(rampEnd, end);
    if (!(pos < rampEnd && barStart < rampEnd))
        return;
    QRect rampArea = area;
    if (split) {
        // For a height of 20 the ramp bar gets rows 0 to 10 and the main bar starts at row 10, so
        // the two share one border line.
        rampArea.setHeight(area.height() / 2 + 1);
        mainArea.setTop(rampArea.bottom()); // overlapping by one pixel
    } else {
        drawMain = false;
    }
    FrameRect(painter, rampArea, colors.Border, colors.ElapsedRamp);
    const QRect inner = rampArea.adjusted(1, 1, -1, -1);
    if (nearest) {
        // The coloured part is what remains: with rampStart 2, rampEnd 10 and pos 4, part is 0.25
        // and the colour covers the right three quarters. A pos before rampStart counts as 0.
        const double part = std::max(0.0, (pos - rampStart) / (rampEnd - rampStart));
        FillFrom(painter, inner, inner.left() + static_cast<int>(part * inner.width()), rampColor);
        return;
    }
    // Each ramp paints from point to the right edge and the next paints over it from the ramp's
    // position on. With cue-in 0, ramps at 5, 10 and 20, pos 2 and 100 pixels, the colours start
    // at 10, 25 and 50. A ramp already passed is fully covered by the next one. The scale here
    // runs from 0, not from cue-in.
    int point = PixelOf(inner, std::min(pos, rampEnd), rampEnd);
    TTimeValue previous = cueIn;
    for (const TRamp& ramp : ramps) {
        // Skips ramps that do not lie after the previous one used, which includes unset ones at 0.
        if (ramp.position <= previous)
            continue;
        FillFrom(painter, inner, point, ramp.color);
        point = PixelOf(inner, std::min(std::max(pos, ramp.position), rampEnd), rampEnd);
        previous = ramp.position;
    }
}

void DrawBars(QPainter& painter, const QRect& area, IPlaylistItem& item, IInstanceData* instance,
              IAudioSource& source, bool hookMode, TProgressBarOptions options,
              const TProgressBarColors& colors) {
    const TTimeValue pos = source.GetPosition();
    TTimeValue start;
    TTimeValue end;
    if (hookMode) {
        start = item.GetCuePosition(ptHookIn);
        end = item.GetDuration();
        const TTimeValue hookOut = item.GetCuePosition(ptHookOut);
        if (hookOut > 0 && hookOut < end)
            end = hookOut;
        const TTimeValue hookFade = item.GetCuePosition(ptHookFade);
        if (instance && instance->GetOptions().Contains(goFadeOutEffectiveEnd) && hookFade > 0)
            end = std::min(end, hookFade);
    } else {
        start = item.GetCuePosition(ptCueIn);
        end = item.GetEffectiveDisplayEnd();
    }
    const TTimeValue outroMark = item.GetCuePosition(ptOutro);
    // Without an outro mark the outro equals the end, so the test for the outro zone below fails
    // and no zone is painted.
    const TTimeValue outro = outroMark > 0 ? std::min(outroMark, end) : end;

    bool drawMain = true;
    QRect mainArea = area;
    if (options.Contains(pboRamp))
        DrawRampBar(painter, area, item, pos, start, end, options.Contains(pboNearestRamp), colors,
                    options.Contains(pboSplit), drawMain, mainArea);
    if (!drawMain)
        return;
    FrameRect(painter, mainArea, colors.Border, colors.Remain);
    const QRect inner = mainArea.adjusted(1, 1, -1, -1);
    const TTimeValue length = end - start;
    const TTimeValue outroPos = outro - start;
    const TTimeValue elapsed = pos - start;
    if (length > 0 && outroPos < length)
        FillFrom(painter, inner, PixelOf(inner, outroPos, length), colors.Outro);
    // Painted last, so elapsed time covers the outro zone as well. With start 10, end 110, outro
    // 90, pos 35 and 200 pixels, the outro begins at pixel 160 and elapsed fills the first 50. A
    // pos past the end fills the bar and no more.
    if (elapsed > 0 && length > 0) {
        const int to = PixelOf(inner, std::min(elapsed, length), length);
        if (to > inner.left())
            painter.fillRect(QRect(inner.left(), inner.top(), to - inner.left(), inner.height()),
                             ColorToQColor(colors.Elapsed));
    }
}

} // namespace

void DrawItemProgressBar(IPlaylistItem* item, IInstanceData* instance, IAudioSource* source,
                         bool doubleBuffered, bool hookMode, TProgressBarOptions options,
                         const TProgressBarColors& colors, const QRect& rect, QPainter& canvas) {
    if (rect.isEmpty())
        return;
    if (!item || !item->IsCueable() || !source || !source->IsCueable()) {
        FrameRect(canvas, rect, colors.IdleBorder, colors.Idle);
        return;
    }
    if (!doubleBuffered) {
        DrawBars(canvas, rect, *item, instance, *source, hookMode, options, colors);
        return;
    }
    // The image's pixels start uninitialised, so DrawBars has to cover the whole rectangle. It
    // draws at origin 0, 0, and the inner scope ends the painter before the image is copied to the
    // canvas.
    QImage buffer(rect.size(), QImage::Format_RGB32);
    {
        QPainter painter(&buffer);
        DrawBars(painter, QRect(QPoint(0, 0), rect.size()), *item, instance, *source, hookMode,
                 options, colors);
    }
    canvas.drawImage(rect.topLeft(), buffer);
}

} // namespace kestrova
