/*
 * Draws a clock face made of round dots: twelve hour marks, a ring that gains a dot each second,
 * and hours and minutes as slanted seven-segment digits. A timer polls the instance's time and
 * asks for a repaint when the second changes. Painting reads the time again, has the whole
 * geometry computed from widget size and time, and draws it into an image that is then copied to
 * the widget. The geometry functions use no widget state, so they can be called on their own.
 */
#include "window/led_clock.h"

#include "core/date_time.h"
#include "gui/qt_colors.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace kestrova {

namespace {

// In milliseconds: polling five times a second keeps the display at most about a fifth of a second
// behind while the event loop is free.
constexpr int kLEDTimerInterval = 200;

// Truncation toward zero, as every coordinate of the face is taken.
int LedTrunc(double value) { return static_cast<int>(value); }

// Angle 0 points right and, as y grows downwards, larger angles run clockwise. Half a dot is taken
// off to give the top left corner of the dot's box.
TLEDDot LedOnCircle(int width, int height, double angle, int radius, int dotSize) {
    return {LedTrunc(width / 2.0 + std::cos(angle) * radius - dotSize / 2.0),
            LedTrunc(height / 2.0 + std::sin(angle) * radius - dotSize / 2.0)};
}

} // namespace

// Bits 1, 8 and 64 are the top, middle and bottom bars; 2 and 4 are the upper left and right
// columns, 16 and 32 the lower ones. Each lit segment gives four dots. The shift of d / 8 per row,
// largest at the top, makes the digit lean to the right.
std::vector<TLEDDot> LEDDigitDots(uint8_t bits, int dotSize, int digitHeight, int digitWidth,
                                  int top, int left) {
    std::vector<TLEDDot> dots;
    const double d = dotSize;
    const double v = LedTrunc(digitWidth - d / 8 * 5 - d * 0.5);
    const double u = LedTrunc(digitHeight - d * 0.5);
    const std::pair<uint8_t, int> bars[] = {{1, 0}, {8, 5}, {64, 10}};
    for (const auto& [bit, row] : bars) {
        if (!(bits & bit))
            continue;
        const int y = LedTrunc(row * u / 10 + top);
        for (int j = 0; j <= 3; ++j)
            dots.push_back({LedTrunc((j + 0.5) * v / 5 + left + d / 8 * (10 - row)), y});
    }
    for (int i = 1; i <= 8; ++i) {
        // The extra half step below the middle leaves room for the middle bar. With digitHeight
        // 100 and dotSize 10, u is 95: the upper dots lie at 10, 20, 30 and 40, the bar at 47, the
        // lower dots at 55, 65, 75 and 85, and the bottom bar at 95.
        const int y = i <= 4 ? LedTrunc(top + i * u / 9.5) : LedTrunc(top + u / 9.5 * (i + 0.5));
        const double slant = d / 8 * (10 - i);
        const uint8_t leftBit = i <= 4 ? 2 : 16;
        const uint8_t rightBit = i <= 4 ? 4 : 32;
        if (bits & leftBit)
            dots.push_back({LedTrunc(left + slant), y});
        if (bits & rightBit)
            dots.push_back({LedTrunc(slant + left + v / 5 * 4), y});
    }
    return dots;
}

TLEDClockFace LEDClockFace(int width, int height, int hour, int minute, int second) {
    TLEDClockFace face;
    const int c = std::min(width, height);
    // A face of 200 x 200 gets radius 90, digits of 36 x 54 and dots of 5. Below 54 pixels on the
    // shorter side the dot size truncates to 0, and paintEvent then shows only the background.
    int radius = c / 2 - 10;
    face.Radius = radius;
    face.DigitWidth = LedTrunc(radius / 2.5);
    face.DigitHeight = LedTrunc(radius / 2.5 * 1.5);
    face.DotSize = LedTrunc(radius / 2.5 * 1.5 / 10);
    const int d = face.DotSize;
    for (int k = 0; k <= 11; ++k)
        face.HourMarks.push_back(LedOnCircle(width, height, k * std::numbers::pi / 6, radius, d));
    radius -= d;
    // Subtracting 15 puts second 0 at the top. The loop includes the current second, so second 0
    // shows one dot and second 59 the full ring of 60.
    for (int k = 0; k <= second; ++k)
        face.Seconds.push_back(
            LedOnCircle(width, height, (k - 15) * std::numbers::pi / 30, radius, d));
    const double dh = face.DigitHeight;
    face.Colon[0] = {LedTrunc(width / 2.0 + d / 8.0), LedTrunc(height / 2.0 - dh / 5)};
    face.Colon[1] = {LedTrunc(width / 2.0 - 5.0 * d / 8), LedTrunc(height / 2.0 + dh / 5)};
    face.DigitTop = LedTrunc(height / 2.0 - dh / 2);
    const double dw = face.DigitWidth;
    const double factors[4] = {-2.1, -1.1, 0.1, 1.1};
    face.Digits = {hour / 10, hour % 10, minute / 10, minute % 10};
    for (int i = 0; i < 4; ++i) {
        face.DigitLefts[i] = LedTrunc(width / 2.0 + factors[i] * dw);
        const int digit = face.Digits[i];
        // A digit outside 0 to 9 gets no segments instead of reading past the table.
        const uint8_t bits = digit >= 0 && digit < 10 ? kLEDDigitSegments[digit] : 0;
        for (const TLEDDot& dot : LEDDigitDots(bits, d, face.DigitHeight, face.DigitWidth,
                                               face.DigitTop, face.DigitLefts[i]))
            face.DigitDots.push_back(dot);
    }
    return face;
}

TLEDClock::TLEDClock(QWidget* parent, const TInstanceRef& instance)
    : QWidget(parent), m_instance(instance) {
    // Qt then doesn't clear the background first, so paintEvent has to cover the whole widget,
    // which its filled image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setInterval(kLEDTimerInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer->start();
}

void TLEDClock::SetBackgroundColor(TColor value) {
    m_backgroundColor = value;
    RepaintNow();
}

void TLEDClock::SetDotColor(TColor value) {
    m_dotColor = value;
    RepaintNow();
}

void TLEDClock::Tick() {
    const int second = DecodeDateTime(m_instance->FakeNow()).Second;
    if (second == m_lastSecond)
        return;
    m_lastSecond = second;
    ++m_repaintCount;
    // update() only schedules a paint, whereas RepaintNow paints before it returns.
    update();
}

void TLEDClock::RepaintNow() {
    ++m_repaintCount;
    repaint();
}

void TLEDClock::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ColorToQColor(m_backgroundColor));
    const TDateTimeParts now = DecodeDateTime(m_instance->FakeNow());
    const TLEDClockFace face = LEDClockFace(w, h, now.Hour, now.Minute, now.Second);
    if (face.DotSize > 0) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QColor dot = ColorToQColor(m_dotColor);
        painter.setPen(dot);
        painter.setBrush(dot);
        // The one pixel outline adds a pixel to the ellipse's size, so DotSize - 1 gives a dot
        // DotSize pixels across.
        const int extent = face.DotSize - 1;
        auto draw = [&](const TLEDDot& at) { painter.drawEllipse(at.X, at.Y, extent, extent); };
        std::for_each(face.HourMarks.begin(), face.HourMarks.end(), draw);
        std::for_each(face.Seconds.begin(), face.Seconds.end(), draw);
        std::for_each(face.Colon.begin(), face.Colon.end(), draw);
        std::for_each(face.DigitDots.begin(), face.DigitDots.end(), draw);
    }
    QPainter(this).drawImage(0, 0, image);
}

void TLEDClock::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick)
        OnDblClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}

} // namespace kestrova
