/*
 * Holds the implementation half of TFactoryObjectList's class macro.
 */
#include "core/factory_object_list.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TFactoryObjectList)

} // namespace kestrova
