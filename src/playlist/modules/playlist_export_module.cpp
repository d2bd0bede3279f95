/*
 * Registers both directions of the KVPE transfer, the exporter and the importer, through one
 * constant table handed to the base module.
 */
#include "playlist/modules/playlist_export_module.h"

#include "core/contracts/class_categories.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistExportModule)

namespace {

// The class names are plain strings, so renaming a class does not change its row here.
constexpr std::array<TClassRegistration, 2> kPlaylistExportRegistrations = {{
    {kPlaylistExporterCategory, "TKVPEPlaylistExporter"},
    {kPlaylistImporterCategory, "TKVPEPlaylistImporter"},
}};

} // namespace

std::span<const TClassRegistration> TPlaylistExportModule::Registrations() {
    return kPlaylistExportRegistrations;
}

std::string TPlaylistExportModule::GetDescription() {
    return _("KVPE Playlist Export");
}

} // namespace kestrova
