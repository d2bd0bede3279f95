/*
 * Overwrites the caller's array in place, keeping its size, and returns true at once.
 */
#include "gui/waveform/dummy_peak_analyzer.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TDummyPeakAnalyzer)

bool TDummyPeakAnalyzer::GetData(TTimeValue, double, TSingleArray& oData) {
    std::fill(oData.begin(), oData.end(), 1.0f);
    return true;
}

} // namespace kestrova
