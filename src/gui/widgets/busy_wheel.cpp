/*
 * Draws a wait indicator as twelve round-capped spokes whose grey levels shift with the phase.
 */
#include "gui/widgets/busy_wheel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {

void DrawBusyWheel(QPainter& canvas, const QPoint& center, int size, int phase) {
    canvas.save();
    for (int i = 0; i < 12; ++i) {
        // Spoke 0 points right and the following ones run counterclockwise on screen, so spoke 3
        // points up.
        const double angle = (12 - i) / 12.0 * 2 * std::numbers::pi;
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        // Greys run from 32 to 164; with phase 2, spoke 11 gets 12 * 1 + 32 = 44.
        const int grey = 12 * ((phase + i) % 12) + 32;
        canvas.setPen(QPen(QColor(grey, grey, grey), std::max(1, size / 6), Qt::SolidLine,
                           Qt::RoundCap));
        const double inner = size / 2.0;
        canvas.drawLine(QPoint(center.x() + static_cast<int>(std::lround(dx * inner)),
                               center.y() + static_cast<int>(std::lround(dy * inner))),
                        QPoint(center.x() + static_cast<int>(std::lround(dx * size)),
                               center.y() + static_cast<int>(std::lround(dy * size))));
    }
    canvas.restore();
}

} // namespace kestrova
