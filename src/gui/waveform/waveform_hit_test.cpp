/*
 * Decides what a mouse position touches in a waveform view. The ruler is tested first, then the
 * waveform area, where HitMarkers searches envelope points, the envelope line, cue positions and
 * cue data in that order and stops at the first match. When neither of its passes finds a marker,
 * the edges offer unset cue positions, and what remains counts as plain waveform. The hit
 * structure carries the mouse position into the passes and the result out.
 */
#include "gui/waveform/waveform_hit_test.h"

#include <cstdlib>

namespace kestrova {

namespace {

bool Near(int a, int b, int tolerance) {
    return std::abs(a - b) <= tolerance;
}

// One pass at the given tolerance; false when nothing was hit.
bool HitMarkers(IPlaylistItem& item, const TWaveformZoom& zoom, const QRect& waveRect,
                TWaveformOptions options, int tolerance, TWaveformHitInfo& hit) {
    const int mid = waveRect.top() + waveRect.height() / 2;
    if (options.Contains(woVolumeEnvelope)) {
        if (const TRef<IEnvelope> envelope = item.GetVolumeEnvelope()) {
            // Points come before the line, which runs through them and would otherwise take their
            // hits. Only the column counts, so a point is hit at any height; of two in one column
            // the lower index wins.
            for (int32_t i = 0; i < envelope->GetCount(); ++i) {
                const TRef<IEnvelopePoint> point = envelope->GetItem(i);
                const int pixel = zoom.TimeToPixel(point->GetPosition());
                if (Near(pixel, hit.X, tolerance)) {
                    hit.Kind = whkEnvelopePoint;
                    hit.EnvelopePoint = point;
                    hit.LowerHalf = hit.Y >= mid;
                    hit.Distance = pixel - hit.X;
                    return true;
                }
            }
            // The line is mirrored around the middle: in a rectangle 100 high with top 0, a linear
            // gain of 0.5 gives offset 25 and hits at y 25 and 75.
            const int envY = GainToPixelOffset(
                waveRect, envelope->GetValueAtPosition(hit.Time, item.GetDuration()));
            if (Near(hit.Y, mid - envY, tolerance) || Near(hit.Y, mid + envY, tolerance)) {
                hit.Kind = whkEnvelopeLine;
                hit.LowerHalf = hit.Y >= mid;
                return true;
            }
        }
    }
    for (size_t i = 0; i < EnumCount<TCuePositionType>(); ++i) {
        const auto type = static_cast<TCuePositionType>(i);
        const TTimeValue value = item.GetCuePosition(type);
        // Zero or less counts as unset, the same test that lets the edges grab a position below.
        if (value <= 0)
            continue;
        const int pixel = zoom.TimeToPixel(value);
        if (Near(pixel, hit.X, tolerance)) {
            hit.Kind = whkCuePosition;
            hit.PositionType = type;
            hit.Distance = pixel - hit.X;
            return true;
        }
    }
    if (options.Contains(woCueData)) {
        if (const TRef<ICueData> cueData = item.GetCueData()) {
            for (int32_t i = 0; i < cueData->GetCount(); ++i) {
                const TRef<ICueDataItem> entry = cueData->GetItem(i);
                const int pixel = zoom.TimeToPixel(entry->GetPosition());
                if (Near(pixel, hit.X, tolerance)) {
                    hit.Kind = whkCueDataItem;
                    hit.CueDataItem = entry;
                    hit.Distance = pixel - hit.X;
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

TWaveformHitInfo WaveformHitTest(IPlaylistItem* item, const TWaveformZoom& zoom,
                                 const QRect& waveRect, const QRect& timelineRect,
                                 TWaveformOptions options, int x, int y) {
    TWaveformHitInfo hit;
    // Returns before X and Y are filled in, so they stay 0 along with whkNothing.
    if (!item || !item->IsCueable() || item->GetDuration() == 0)
        return hit;
    hit.X = x;
    hit.Y = y;
    hit.Time = zoom.PixelToTime(x);
    const QPoint point(x, y);
    if (timelineRect.contains(point)) {
        hit.Kind = whkTimeline;
        return hit;
    }
    if (!waveRect.contains(point))
        return hit;
    TReadBracket<IPlaylistItem> lock(item);
    for (int tolerance : {0, 1})
        if (HitMarkers(*item, zoom, waveRect, options, tolerance, hit))
            return hit;
    const bool endAtEdge = zoom.TimeToPixel(item->GetDuration()) == zoom.Width;
    // An unset position has no pixel of its own, so the mouse column stands in for it with
    // distance 0.
    auto grab = [&](TCuePositionType type) {
        hit.Kind = whkCuePosition;
        hit.PositionType = type;
        hit.Distance = 0;
    };
    // The edges are two columns wide. Fade Out is asked before Cue Out, so the right edge yields
    // Cue Out only once Fade Out is set.
    if (zoom.Scroll() == 0 && x <= 1 && item->GetCuePosition(ptCueIn) <= 0)
        grab(ptCueIn);
    else if (x >= zoom.Width - 2 && endAtEdge && item->GetCuePosition(ptFadeOut) <= 0)
        grab(ptFadeOut);
    else if (x >= zoom.Width - 2 && endAtEdge && item->GetCuePosition(ptCueOut) <= 0)
        grab(ptCueOut);
    else {
        hit.Kind = whkWaveform;
        hit.Scroll = zoom.Scroll();
    }
    return hit;
}

} // namespace kestrova
