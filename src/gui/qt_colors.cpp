/*
 * Turns a stored font record into a Qt font.
 */
#include "gui/qt_colors.h"

#include "gui/qt_text.h"

namespace kestrova {

QFont FontRecordToQFont(const TFontRecord& record) {
    QFont font(ToQString(record.Name));
    // Qt accepts only point sizes above 0; otherwise the default size stays.
    if (record.Size > 0)
        font.setPointSize(record.Size);
    // Style is a bit set: 5 means bold and underlined.
    font.setBold(record.Style & 1);
    font.setItalic(record.Style & 2);
    font.setUnderline(record.Style & 4);
    font.setStrikeOut(record.Style & 8);
    return font;
}

} // namespace kestrova
