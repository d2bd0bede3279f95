/*
 * Turns skin sizes and the client size into bar rectangles and a segment count, once in the
 * constructor; Segment and OverloadBox then cut pieces out of a bar passed back in.
 */
#include "gui/meters/peakmeter_geometry.h"

namespace kestrova {

TPeakmeterGeometry::TPeakmeterGeometry(const TPeakmeterSkin& skin, QSize client, int channels,
                                       bool vertical, bool overloadIndicator)
    : m_skin(skin), m_vertical(vertical) {
    if (channels < 1)
        return;
    const int ends = skin.GetSize(pmsMarginEnds);
    const int sides = skin.GetSize(pmsMarginSides);
    const int gap = skin.GetSize(pmsChannelGap);
    const int across = vertical ? client.width() : client.height();
    const int along = vertical ? client.height() : client.width();
    // With the default skin, a horizontal meter 20 pixels high and two channels get (20 - 4 - 2) /
    // 2 = 7 pixels each, at y = 2 and y = 11.
    const int thickness = (across - 2 * sides - gap * (channels - 1)) / channels;
    // Horizontal bars run between the end margins; vertical ones between the side margins
    // above and below, and stand side by side from the end margin on.
    const int length = vertical ? along - 2 * sides : along - 2 * ends;
    if (thickness < 1 || length < 1)
        return;
    for (int c = 0; c < channels; ++c) {
        const int offset = c * (thickness + gap);
        m_bars.push_back(vertical ? QRect(ends + offset, sides, thickness, length)
                                  : QRect(ends, sides + offset, length, thickness));
    }
    const int pitch = skin.GetSize(pmsPitch);
    // A pitch below 1 would divide by zero or give a negative count; the bars stay, without
    // segments.
    if (pitch < 1)
        return;
    // By default a bar of 100 pixels leaves 100 - 4 - 2 = 94, so 47 segments at pitch 2.
    const int room = overloadIndicator
                         ? length - skin.GetSize(pmsOverloadLength) - skin.GetSize(pmsOverloadGap)
                         : length;
    m_segmentCount = room > 0 ? room / pitch : 0;
}

QRect TPeakmeterGeometry::Segment(const QRect& bar, int i, int thickness) const {
    const int start = (i - 1) * m_skin.GetSize(pmsPitch);
    // QRect::bottom() is the last row inside the bar, hence the + 1. Segment 1 ends on that row
    // and higher numbers move up.
    if (m_vertical)
        return QRect(bar.left(), bar.bottom() + 1 - start - thickness, bar.width(), thickness);
    return QRect(bar.left() + start, bar.top(), thickness, bar.height());
}

QRect TPeakmeterGeometry::OverloadBox(const QRect& bar) const {
    const int length = m_skin.GetSize(pmsOverloadLength);
    if (m_vertical)
        return QRect(bar.left(), bar.top(), bar.width(), length);
    return QRect(bar.right() + 1 - length, bar.top(), length, bar.height());
}

} // namespace kestrova
