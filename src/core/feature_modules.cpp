/*
 * Gives three feature modules their descriptions, translated anew at each call; the rest of their
 * behaviour comes from TBaseModule and their interfaces.
 */
#include "core/feature_modules.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TEventsModule)
KESTROVA_CLASS_IMPL(TMixEditorModule)
KESTROVA_CLASS_IMPL(TMultiInstanceModule)

std::string TEventsModule::GetDescription() {
    return _("Event Scheduler");
}
std::string TMixEditorModule::GetDescription() {
    return _("Mix Editor");
}
std::string TMultiInstanceModule::GetDescription() {
    return _("Multiple playout instances");
}

} // namespace kestrova
