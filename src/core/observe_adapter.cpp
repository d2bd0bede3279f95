/*
 * Supplies the class macro's implementation part for TObserveAdapter, whose behaviour is
 * inherited.
 */
#include "core/observe_adapter.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TObserveAdapter)

} // namespace kestrova
