/*
 * Converts between gains, times and pixels for the waveform views and picks the spacing of the
 * ruler marks. TWaveformZoom treats the item as a strip Width x zoom pixels wide, with m_scroll as
 * the strip column at the left edge of the view. Both zoom calls go through Rezoom, which reads
 * the anchor's time in the old state, switches the zoom and lets SetScroll clamp the new position.
 */
#include "gui/waveform/waveform_mapping.h"

#include "core/gain.h"
#include "core/time_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrova {

int GainToPixelOffset(const QRect& rect, double gainDB) {
    const double linear = std::clamp(DBToLinear(gainDB), 0.0, 1.0);
    return static_cast<int>((rect.height() / 2) * linear);
}

double PixelOffsetToGain(const QRect& rect, int y, bool lowerHalf) {
    const int half = rect.height() / 2;
    // A rectangle less than two pixels high has no half to divide by.
    if (half <= 0)
        return kSilenceDB;
    int distance = y - (rect.top() + half);
    if (!lowerHalf)
        distance = -distance;
    // A point dragged across the middle stays at 0 instead of growing again on the other side.
    // With height 100, top 0 and y 25 in the upper half, the distance is 25 and the fraction 0.5.
    distance = std::clamp(distance, 0, half);
    return LinearToDB(static_cast<double>(distance) / half);
}

int FramePixel(TTimeValue time, TTimeValue offset, double resolution) {
    const double pixel = (time - offset) * resolution;
    // The range is checked before the cast, because converting a double that does not fit into an
    // int is undefined.
    if (!std::isfinite(pixel) || pixel > std::numeric_limits<int>::max() ||
        pixel < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(pixel);
}

namespace {
// Rounding up must not turn 50.000000001 into the next divisor.
long long CeilCount(double value) {
    return static_cast<long long>(std::ceil(value - 1e-9));
}

template <size_t N> long long NextDivisor(long long count, const std::array<int, N>& divisors) {
    // Needs the divisors in ascending order, so that the first one large enough is also the
    // smallest.
    for (int d : divisors)
        if (d >= count)
            return d;
    return divisors.back();
}
constexpr std::array<int, 12> kDivisorsOf60{1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};
constexpr std::array<int, 16> kDivisorsOf1000{1,  2,  4,   5,   8,   10,  20,  25,
                                              40, 50, 100, 125, 200, 250, 500, 1000};
} // namespace

TTimelineStep TimelineStep(double labelWidth, double resolution) {
    TTimelineStep result;
    if (resolution <= 0)
        return result;
    // The seconds one label needs. A 40 pixel label at 8 pixels per second needs 7.5, counted as 8
    // and raised to the divisor 10.
    const double s = labelWidth * 1.5 / resolution;
    if (s >= 3600)
        result.Step = CeilCount(s / 3600) * 3600.0;
    else if (s >= 60)
        result.Step = NextDivisor(CeilCount(s / 60), kDivisorsOf60) * 60.0;
    else if (s >= 1)
        result.Step = static_cast<double>(NextDivisor(CeilCount(s), kDivisorsOf60));
    else
        result.Step = NextDivisor(CeilCount(s * 1000), kDivisorsOf1000) / 1000.0;
    // Tests the rounded step, not s: 0.6 seconds becomes 600 ms, then 1000, and a full second
    // needs no milliseconds.
    result.Format = result.Step >= 1 ? "hh:n!n:ss" : "hh:n!n:ss.zzz";
    return result;
}

std::string TimelineLabel(TTimeValue time, const std::string& format) {
    return (time < 0 ? "-" : "") + FormatTimeValue(format, true, std::fabs(time));
}

bool TWaveformZoom::ZoomIn(int x) {
    return HasItem && m_zoom < kMaxZoom && Rezoom(x, m_zoom * 2);
}

bool TWaveformZoom::ZoomOut(int x) {
    return HasItem && m_zoom > 1 && Rezoom(x, m_zoom / 2);
}

bool TWaveformZoom::Rezoom(int x, int zoom) {
    const int anchor = x < 0 ? Width / 2 : std::clamp(x, 0, std::max(Width - 1, 0));
    // Must be read before m_zoom changes, since PixelToTime uses the current zoom and scroll.
    const TTimeValue time = PixelToTime(anchor);
    m_zoom = zoom;
    m_scroll = m_zoom == 1 ? 0 : m_scroll;
    // Where the time lands at the new zoom with the old scroll, moved back under the anchor.
    const int landed = TimeToPixel(time);
    // With Width 100 and scroll 0, zooming from 1 to 2 at pixel 30 lands the time at 60, so the
    // scroll becomes 30 and the time is back at 30.
    SetScroll(landed < 0 ? m_scroll : landed + m_scroll - anchor);
    return true;
}

void TWaveformZoom::SetScroll(int value) {
    if (m_zoom == 1)
        m_scroll = 0;
    else
        m_scroll = std::clamp(value, 0, std::max((m_zoom - 1) * Width - 1, 0));
}

int TWaveformZoom::ScrollMaximum() const {
    if (m_zoom == 1 || !HasItem)
        return 0;
    return Width * m_zoom - 1;
}

int TWaveformZoom::TimeToPixel(TTimeValue time) const {
    if (!HasItem || Duration <= 0 || time > Duration)
        return -1;
    return static_cast<int>(time / Duration * Width * m_zoom - m_scroll);
}

TTimeValue TWaveformZoom::PixelToTime(int x) const {
    if (!HasItem || Width <= 0 || Duration <= 0)
        return 0;
    return Duration * (x + m_scroll) / (static_cast<double>(Width) * m_zoom);
}

TTimeValue TWaveformZoom::Offset() const {
    if (Width <= 0)
        return 0;
    // Together with Resolution this gives FramePixel the same mapping as TimeToPixel: (time -
    // offset) x resolution is the strip column minus the scroll.
    return Duration * m_scroll / (static_cast<double>(Width) * m_zoom);
}

double TWaveformZoom::Resolution() const {
    if (Duration <= 0)
        return 0;
    return static_cast<double>(Width) * m_zoom / Duration;
}

} // namespace kestrova
