/*
 * Draws the browser host's small icons with QPainter instead of loading image files. Both public
 * functions choose a drawing by switch and hand it as a lambda to one shared helper, which
 * prepares the canvas and wraps the result in a QIcon. Nothing is cached, so each call paints a
 * new icon.
 */
#include "shell/browser_host/browser_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kestrova {

namespace {

// The drawings use fixed pixel coordinates for a 16 by 16 canvas, so a larger value here adds
// empty space rather than scaling them.
constexpr int kBrowserIconSize = 16;

// A new QPixmap has undefined content, so it is filled with transparency before draw runs. The
// painter is ended before the pixmap is handed to the icon, because a pixmap should not be copied
// while it is still being painted on.
QIcon DrawBrowserIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kBrowserIconSize, kBrowserIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon BrowserKindIcon(int index) {
    switch (index) {
    case 0: // a trash can with paper sticking out
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(QColor(245, 245, 235));
            p.drawRect(5, 1, 6, 4);
            p.setBrush(QColor(150, 160, 170));
            p.drawRect(2, 4, 12, 2);
            p.drawRect(3, 6, 10, 9);
            p.drawLine(6, 8, 6, 13);
            p.drawLine(10, 8, 10, 13);
        });
    case 1: // a yellow folder
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(160, 120, 20), 1));
            p.setBrush(QColor(240, 200, 60));
            p.drawRect(1, 3, 6, 3);
            p.setBrush(QColor(250, 215, 80));
            p.drawRect(1, 5, 14, 9);
        });
    case 2: // a text document
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(Qt::white);
            p.drawRect(3, 1, 10, 14);
            for (int y = 4; y <= 12; y += 2)
                p.drawLine(5, y, 11, y);
        });
    case 3: // a clock
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(40, 40, 40), 1.2));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.drawLine(QPointF(8, 8), QPointF(8, 4));
            p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        });
    case 4: // a server
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(50, 50, 60), 1));
            p.setBrush(QColor(180, 185, 200));
            // Three units of height 4 start at rows 1, 6 and 11; each light sits two rows lower,
            // at 3, 8 and 13.
            for (int y : {1, 6, 11}) {
                p.drawRect(2, y, 12, 4);
                p.fillRect(4, y + 2, 2, 1, QColor(40, 200, 60));
            }
        });
    default:
        return {};
    }
}

QIcon BrowserToolIcon(TBrowserToolIcon icon) {
    switch (icon) {
    case btiReload:
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(30, 110, 30), 2));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // The arc runs from 60 to 350 degrees, and the 70 degree gap at the upper right is
            // where the arrow head goes.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
            QPainterPath head;
            head.moveTo(10, 1);
            head.lineTo(14, 4);
            head.lineTo(10, 7);
            head.closeSubpath();
            p.fillPath(head, QColor(30, 110, 30));
        });
    case btiAdd:
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(30, 90, 170), 3));
            p.drawLine(8, 2, 8, 14);
            p.drawLine(2, 8, 14, 8);
        });
    case btiClose:
        return DrawBrowserIcon([](QPainter& p) {
            p.setPen(QPen(QColor(180, 40, 40), 2.5));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
        });
    }
    // Reached only by a value that is none of the enumerators; it gives an empty icon.
    return {};
}

} // namespace kestrova
