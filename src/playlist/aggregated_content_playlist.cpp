#include "playlist/aggregated_content_playlist.h"

#include "core/container_items.h"
#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TAggregatedContentPlaylist)

TAggregatedContentPlaylist::TAggregatedContentPlaylist(const TInstanceRef& iInstance,
                                                       IPlaylistItem* iOwner)
    : TOnlyCueablePlaylist(iInstance), m_owner(iOwner) {}

void TAggregatedContentPlaylist::ItemInserting(const TItem& item, const TItem& metadata,
                                               int32_t index) {
    TOnlyCueablePlaylist::ItemInserting(item, metadata, index);
    auto playlistItem = Supports<IPlaylistItem>(item);
    if (!m_owner || !playlistItem)
        return;
    bool holdsOwner = false;
    ForEachItem(playlistItem, [&](const TRef<IPlaylistItem>& inner) {
        holdsOwner = holdsOwner || inner.get() == m_owner;
    });
    if (holdsOwner)
        throw EMessage(_("A container cannot contain itself."));
}

} // namespace kestrova
