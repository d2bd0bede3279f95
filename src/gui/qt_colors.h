#pragma once
// Colours and fonts cross into Qt here: a stored colour holds red in its low byte ($00BBGGRR),
// a stored font is a plain record (name, points, style bits, colour).

#include "core/contracts/configuration.h"

#include <QColor>
#include <QFont>

namespace kestrova {

inline QColor ColorToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
inline TColor QColorToColor(const QColor& color) {
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// The font of a record; the family name stays as stored and fontconfig substitutes on Linux.
QFont FontRecordToQFont(const TFontRecord& font);

} // namespace kestrova
