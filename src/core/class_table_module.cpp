/*
 * Runs the inherited initialisation first, then fills the instance's factory from the table.
 */
#include "core/class_table_module.h"

#include "core/contracts/factory.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TClassTableModule)

void TClassTableModule::Initialize() {
    TBaseModule::Initialize();
    RegisterKnownClasses(*Instance()->GetFactory(), ClassTable());
}

} // namespace kestrova
