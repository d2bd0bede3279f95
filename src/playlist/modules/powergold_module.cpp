/*
 * Registers the Powergold playlist importer and the database exporter, each under its own
 * category, through one constant table.
 */
#include "playlist/modules/powergold_module.h"

#include "core/contracts/class_categories.h"
#include "core/contracts/database.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPowergoldModule)

namespace {

// The classes are named by string, so this table needs no declaration of the exporter.
constexpr std::array<TClassRegistration, 2> kPowerGoldRegistrations = {{
    {kPlaylistImporterCategory, "TPowergoldPlaylistImporter"},
    {kDBExporterCategory, "TPowergoldDBExporter"},
}};

} // namespace

std::span<const TClassRegistration> TPowergoldModule::Registrations() {
    return kPowerGoldRegistrations;
}

std::string TPowergoldModule::GetDescription() {
    return _("Powergold Import/Export");
}

} // namespace kestrova
