/*
 * Lists the live feed classes under the categories they are registered in and hands that table to
 * the base module.
 */
#include "playlist/live_feed_module.h"

#include "core/contracts/class_categories.h"
#include "core/contracts/playlist_item.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiveFeedModule)

namespace {

// A class has one row for each category it belongs to. Only the infinite kind is in the database
// category. The array size must grow with the rows, or the table does not compile.
constexpr std::array<TClassRegistration, 6> kRegistrations = {{
    {IPlaylistItem::IID, "TFiniteLiveFeedPlaylistItem"},
    {IPlaylistItem::IID, "TInfiniteLiveFeedPlaylistItem"},
    {kAddablePlaylistItemCategory, "TFiniteLiveFeedPlaylistItem"},
    {kAddablePlaylistItemCategory, "TInfiniteLiveFeedPlaylistItem"},
    {kDBAddablePlaylistItemCategory, "TInfiniteLiveFeedPlaylistItem"},
    {kEditPlaylistItemPageCategory, "TLiveFeedEditPlaylistItemPageForm"},
}};

} // namespace

std::string TLiveFeedModule::GetDescription() {
    return _("Live feed relaying");
}

std::span<const TClassRegistration> TLiveFeedModule::Registrations() { return kRegistrations; }

} // namespace kestrova
