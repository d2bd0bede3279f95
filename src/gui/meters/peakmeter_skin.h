#pragma once
// The colours and sizes of the level meters; hosting windows may change them.

#include "core/contracts/configuration.h" // TColor

#include <array>

namespace kestrova {

enum TPeakmeterColor : int {
    pmcEmpty,      // the whole control when there are no channels
    pmcBackground, // behind the bars
    pmcUnlit,      // an unlit segment; the overload box when dark
    pmcLit,        // a lit segment below the upper threshold
    pmcLitUpper,   // a lit segment at or above it
    pmcOverload,   // the overload box when lit
};

enum TPeakmeterSize : int {
    pmsUnlitThickness,
    pmsLitThickness,
    pmsUpperThickness,
    pmsPitch,       // from one segment's start to the next
    pmsMarginEnds,  // before the near and after the far end of each bar
    pmsMarginSides, // beside the outer bars
    pmsChannelGap,
    pmsOverloadLength,
    pmsOverloadGap, // between the overload box and the segments
};

class TPeakmeterSkin {
public:
    TColor GetColor(int index) const { return m_colors.at(index); }
    void SetColor(int index, TColor value) { m_colors.at(index) = value; }
    int GetSize(int index) const { return m_sizes.at(index); }
    void SetSize(int index, int value) { m_sizes.at(index) = value; }

private:
    // Red in the low byte: grey, black, grey, green, yellow, red.
    std::array<TColor, 6> m_colors{0x808080, 0x000000, 0x808080, 0x00FF00, 0x00FFFF, 0x0000FF};
    std::array<int, 9> m_sizes{1, 1, 1, 2, 2, 2, 2, 4, 2};
};

} // namespace kestrova
