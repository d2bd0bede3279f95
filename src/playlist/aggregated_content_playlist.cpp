/*
 * Records in the shared TContainerLinks which items sit in which container, linking on insertion
 * and unlinking on deletion, so that an insertion that would close a loop is refused.
 */
#include "playlist/aggregated_content_playlist.h"

#include "core/exceptions.h"
#include "core/translate.h"
#include "playlist/internal/container_links.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TAggregatedContentPlaylist)

TAggregatedContentPlaylist::TAggregatedContentPlaylist(const TInstanceRef& iInstance,
                                                       IPlaylistItem* iOwner)
    : TOnlyCueablePlaylist(iInstance), m_owner(iOwner) {}

TAggregatedContentPlaylist::~TAggregatedContentPlaylist() {
    TContainerLinks::Shared().ForgetPlaylist(this);
}

void TAggregatedContentPlaylist::ReleaseOwner() {
    m_owner = nullptr;
    TContainerLinks::Shared().ForgetPlaylist(this);
}

void TAggregatedContentPlaylist::ItemInserting(const TItem& item, const TItem& metadata,
                                               int32_t index) {
    TOnlyCueablePlaylist::ItemInserting(item, metadata, index);
    auto playlistItem = Supports<IPlaylistItem>(item);
    if (!m_owner || !playlistItem)
        return;
    // The base class has already run its own checks, so an item it refuses by raising leaves no
    // link behind.
    if (!TContainerLinks::Shared().LinkUnlessCycle(this, m_owner, playlistItem.get()))
        throw EMessage(_("A container cannot contain itself."));
}

void TAggregatedContentPlaylist::ItemDeleted(const TItem& item, const TItem& metadata,
                                             int32_t index, bool clearing) {
    TOnlyCueablePlaylist::ItemDeleted(item, metadata, index, clearing);
    // Does not ask for m_owner, so it may name an item that was never linked, such as one inserted
    // after ReleaseOwner.
    if (auto playlistItem = Supports<IPlaylistItem>(item))
        TContainerLinks::Shared().Unlink(this, playlistItem.get());
}

} // namespace kestrova
