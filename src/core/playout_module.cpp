/*
 * Holds the playout module's table of class registrations and its translated description.
 */
#include "core/playout_module.h"

#include "core/contracts/main_window_class.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlayoutModule)

namespace {

constexpr std::array<TClassRegistration, 1> kRegistrations = {{
    {kMainWindowClassCategory, "TPlayoutMainWindowClass"},
}};

} // namespace

std::span<const TClassRegistration> TPlayoutModule::Registrations() {
    // The span points into a constant with static storage, so callers may keep it.
    return kRegistrations;
}

std::string TPlayoutModule::GetDescription() {
    return _("Playout");
}

} // namespace kestrova
