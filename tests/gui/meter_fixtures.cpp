/*
 * Expands the class implementation macro once for each fixture class.
 */
#include "meter_fixtures.h"

namespace kestrova::test {
KESTROVA_CLASS_IMPL(TFakeLevelInfo)
KESTROVA_CLASS_IMPL(TFakePeakAnalyzer)
KESTROVA_CLASS_IMPL(TWaveItem)
} // namespace kestrova::test
