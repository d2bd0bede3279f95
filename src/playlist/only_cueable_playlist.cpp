/*
 * Vetoes an insertion by throwing from the list's inserting hook, after the base class has had its
 * turn. An object that is no playlist item at all is refused too, with an empty name in the
 * message.
 */
#include "playlist/only_cueable_playlist.h"

#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TOnlyCueablePlaylist)

void TOnlyCueablePlaylist::ItemInserting(const TItem& item, const TItem& metadata, int32_t index) {
    TPlaylist::ItemInserting(item, metadata, index);
    auto playlistItem = Supports<IPlaylistItem>(item);
    if (!playlistItem || !playlistItem->IsCueable())
        throw EMessage(
            Format(_("The item '%s' has an invalid type and cannot be added to this playlist."),
                   playlistItem ? playlistItem->GetSummary() : std::string()));
}

} // namespace kestrova
