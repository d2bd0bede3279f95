#pragma once
// TLEDClock: the studio clock of dots: twelve hour marks on a circle, a ring of second dots that
// fills during the minute, and hours and minutes as four slanted dot-matrix digits with a colon,
// in one dot colour on one background. It shows the instance's corrected clock (FakeNow), so a
// time correction moves it too. The face is a pure function of the control's size and the time
// (LEDClockFace); the widget paints that into an off-screen image without antialiasing and draws
// the image, and repaints only when the shown second changes. GUI thread only.

#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace kestrova {

// The segments of a digit, one bit each: 1 top bar, 2 upper left, 4 upper right, 8 middle bar,
// 16 lower left, 32 lower right, 64 bottom bar.
inline constexpr std::array<uint8_t, 10> kLEDDigitSegments = {119, 36, 93, 109, 46,
                                                              107, 123, 37, 127, 111};

struct TLEDDot {
    int X = 0;
    int Y = 0;
    bool operator==(const TLEDDot&) const = default;
};

// Where the dots of one control size and time stand; each dot fills the square from (X, Y) to
// (X + DotSize - 1, Y + DotSize - 1).
struct TLEDClockFace {
    int Radius = 0;      // of the hour marks
    int DigitWidth = 0;
    int DigitHeight = 0;
    int DotSize = 0;
    int DigitTop = 0;
    std::array<int, 4> DigitLefts{};
    std::array<int, 4> Digits{};    // hour tens, hour units, minute tens, minute units
    std::vector<TLEDDot> HourMarks; // twelve, from three o'clock clockwise
    std::vector<TLEDDot> Seconds;   // second + 1, from twelve o'clock clockwise
    std::array<TLEDDot, 2> Colon{};
    std::vector<TLEDDot> DigitDots; // the lit dots of the four digits
};

// The face of a width x height control at the time of day hour:minute:second.
TLEDClockFace LEDClockFace(int width, int height, int hour, int minute, int second);
// The dots of the segments in bits of one digit (a digit of 10 or more draws nothing: pass 0).
std::vector<TLEDDot> LEDDigitDots(uint8_t bits, int dotSize, int digitHeight, int digitWidth,
                                  int top, int left);

class TLEDClock : public QWidget {
public:
    TLEDClock(QWidget* parent, const TInstanceRef& instance);

    TColor BackgroundColor() const { return m_backgroundColor; }
    TColor DotColor() const { return m_dotColor; }
    // Both repaint at once.
    void SetBackgroundColor(TColor value);
    void SetDotColor(TColor value);

    // What the 200 ms timer runs: repaints when the second of the corrected clock changed.
    void Tick();
    QTimer* Timer() const { return m_timer; }
    // How often the face was asked to repaint since creation.
    int RepaintCount() const { return m_repaintCount; }

    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RepaintNow();

    TInstanceRef m_instance;
    QTimer* m_timer = nullptr;
    int m_lastSecond = -1;
    TColor m_backgroundColor = 0;
    TColor m_dotColor = 255;
    int m_repaintCount = 0;
};

} // namespace kestrova
