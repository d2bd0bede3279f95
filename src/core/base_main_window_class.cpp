/*
 * Answers the translated type description and turns both factory calls into an exception, whatever
 * instance or parameters they get, so a generic caller learns at once that neither yields an
 * object.
 */
#include "core/base_main_window_class.h"

#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

std::string TBaseMainWindowClass::GetClassTypeDescription() { return _("Main window"); }

TRef<IInterface> TBaseMainWindowClass::CreateInstance(const TInstanceRef&) {
    throw Exception("Call Run() instead.");
}

TRef<IInterface> TBaseMainWindowClass::CreateInstanceWithParameters(const TInstanceRef&,
                                                                    const TVariantArray&) {
    throw Exception("Call Run() instead.");
}

} // namespace kestrova
