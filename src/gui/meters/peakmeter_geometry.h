#pragma once
// Where the bars, segments and overload boxes of a level meter lie. Skin sizes come from user
// layouts, so every result stays inside the client area: a bar or segment that would not fit
// is left out rather than drawn with a negative size.

#include "gui/meters/peakmeter_skin.h"

#include <QRect>

#include <vector>

namespace kestrova {

class TPeakmeterGeometry {
public:
    TPeakmeterGeometry(const TPeakmeterSkin& skin, QSize client, int channels, bool vertical,
                       bool overloadIndicator);

    // One rectangle per channel, empty when there is no room for any.
    const std::vector<QRect>& Bars() const { return m_bars; }
    int SegmentCount() const { return m_segmentCount; }
    // Segment i (1 .. SegmentCount) of a bar, counted from the near end (left or bottom).
    QRect Segment(const QRect& bar, int i, int thickness) const;
    QRect OverloadBox(const QRect& bar) const;

private:
    const TPeakmeterSkin& m_skin;
    bool m_vertical;
    std::vector<QRect> m_bars;
    int m_segmentCount = 0;
};

} // namespace kestrova
