/*
 * Describes the regionalization feature as a table that pairs category or interface GUIDs with
 * class names. The module base class reaches it through ClassTable, which returns the span from
 * Registrations.
 */
#include "playlist/regions_module.h"

#include "core/contracts/class_categories.h"
#include "core/contracts/playlist_item.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TRegionsModule)

namespace {

constexpr TGUID kDBTemplateItem = TGUID::Parse("{2B5A493D-54D3-4D13-A8DB-E6734665DC85}");
constexpr TGUID kConfigPageAdapter = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
constexpr TGUID kConfigFormAdapter = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");

// A class has one row for each category it serves, so the container item takes three. The array
// size is written out and must change along with the rows.
constexpr std::array<TClassRegistration, 7> kRegistrations = {{
    {IPlaylistItem::IID, "TRegionContainerPlaylistItem"},
    {kAddablePlaylistItemCategory, "TRegionContainerPlaylistItem"},
    {kDBAddablePlaylistItemCategory, "TRegionContainerPlaylistItem"},
    {kDBTemplateItem, "TRegionContainerDBTemplateItem"},
    {kConfigPageAdapter, "TRegionsConfigPageForm"},
    {kEditPlaylistItemPageCategory, "TRegionContainerEditPlaylistItemPageForm"},
    {kConfigFormAdapter, "TRegionContainerDBTemplateItemConfigForm"},
}};

} // namespace

std::string TRegionsModule::GetDescription() {
    return _("Regionalization support");
}

// The table has static storage, so the span stays valid after the call.
std::span<const TClassRegistration> TRegionsModule::Registrations() { return kRegistrations; }

} // namespace kestrova
