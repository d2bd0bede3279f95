/*
 * Registers the DigAS importer through a table with a single row, which the base module receives
 * as a span.
 */
#include "playlist/modules/digas_module.h"

#include "core/contracts/class_categories.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TDigASModule)

namespace {

constexpr std::array<TClassRegistration, 1> kDigasRegistrations = {{
    {kPlaylistImporterCategory, "TDigASPlaylistImporter"},
}};

} // namespace

std::span<const TClassRegistration> TDigASModule::Registrations() {
    // The span only points at the table, which lives as long as the program.
    return kDigasRegistrations;
}

std::string TDigASModule::GetDescription() {
    return _("DigAS Import");
}

} // namespace kestrova
