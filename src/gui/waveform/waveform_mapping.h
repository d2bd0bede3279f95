#pragma once
// The arithmetic of the waveform views, free of widgets: gains against pixel offsets from the
// middle line, the time ruler's step, and the zoom and scroll of the display.

#include "core/date_time.h"

#include <QRect>

#include <string>

namespace kestrova {

// Half the rectangle's height times the linear gain clamped to 0 .. 1.
int GainToPixelOffset(const QRect& rect, double gainDB);
// The gain in dB of a point at y: its distance from the middle (upwards unless lowerHalf),
// clamped to 0 .. half the height, as a fraction of half the height.
double PixelOffsetToGain(const QRect& rect, int y, bool lowerHalf);

// A frame's column mapping: Trunc ((T - offset) x resolution), -1 when it does not fit.
int FramePixel(TTimeValue time, TTimeValue offset, double resolution);

struct TTimelineStep {
    TTimeValue Step = 0; // seconds between two marks
    std::string Format;  // of the labels
};
// A label labelWidth pixels wide gets half its width again as space: the step covers that many
// pixels, rounded up to whole hours, to minutes or seconds dividing 60, or to milliseconds
// dividing 1000.
TTimelineStep TimelineStep(double labelWidth, double resolution);
// A ruler label: the time in the step's format, "-" before negative times.
std::string TimelineLabel(TTimeValue time, const std::string& format);

// The zoom and scroll of a display width pixels wide over an item duration seconds long.
class TWaveformZoom {
public:
    static constexpr int kMaxZoom = 4096;

    int Width = 0;
    TTimeValue Duration = 0; // <= 0: nothing to show
    bool HasItem = false;

    int Zoom() const { return m_zoom; }
    int Scroll() const { return m_scroll; }
    void Reset() {
        m_zoom = 1;
        m_scroll = 0;
    }

    // Doubles (halves) the zoom keeping the time under the anchor pixel in place; false when
    // nothing changed (no item, or at the limit). x < 0 anchors in the middle.
    bool ZoomIn(int x);
    bool ZoomOut(int x);
    // 0 at zoom 1, else clamped to 0 .. (Zoom - 1) x Width - 1.
    void SetScroll(int value);
    // The scroll bar's maximum: Width x Zoom - 1, or 0 at zoom 1 or without an item.
    int ScrollMaximum() const;

    // -1 without an item or duration, or beyond the duration.
    int TimeToPixel(TTimeValue time) const;
    TTimeValue PixelToTime(int x) const;
    // The time at the left edge and the pixels per second of the visible part.
    TTimeValue Offset() const;
    double Resolution() const;

private:
    bool Rezoom(int x, int zoom);
    int m_zoom = 1;
    int m_scroll = 0;
};

} // namespace kestrova
