/*
 * Supplies the module's description and its constant table of two main-window classes, given as
 * strings so that their headers are not needed here.
 */
#include "core/layout_skin_module.h"

#include "core/contracts/main_window_class.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TLayoutSkinModule)

namespace {

constexpr std::array<TClassRegistration, 2> kLayoutSkinRegistrations = {{
    {kMainWindowClassCategory, "TLayoutMainWindowClass"},
    {kMainWindowClassCategory, "TDesignerMainWindowClass"},
}};

} // namespace

std::span<const TClassRegistration> TLayoutSkinModule::Registrations() {
    // The span points into an array that lives as long as the program.
    return kLayoutSkinRegistrations;
}

std::string TLayoutSkinModule::GetDescription() {
    return _("Layout and Skin Support");
}

} // namespace kestrova
