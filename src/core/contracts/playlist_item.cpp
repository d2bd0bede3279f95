/*
 * Joins a playlist item's title and artists into one caption.
 */
#include "core/contracts/playlist_item.h"

#include "core/format.h"

namespace kestrova {

std::string GetItemCaption(const TRef<IPlaylistItem>& iItem) {
    const std::string artists = iItem->GetArtistsString();
    if (artists.empty())
        return iItem->GetTitle();
    // The temporary title string lives until Format returns, so its pointer stays valid.
    return Format("%s - %s", iItem->GetTitle().c_str(), artists.c_str());
}

} // namespace kestrova
