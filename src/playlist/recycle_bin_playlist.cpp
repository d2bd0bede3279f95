/*
 * Trims a playlist from its bottom end to a configured number of items each time its update state
 * advances while it is open.
 */
#include "playlist/recycle_bin_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TRecycleBinPlaylist)

TRecycleBinPlaylist::TRecycleBinPlaylist(const TInstanceRef& iInstance) : TPlaylist(iInstance) {
    if (TRef<IConfiguration> config = iInstance->GetConfig())
        m_maxSize = config->ReadInteger("Kestrova", "Options", "RecycleBinSize", 100);
}

void TRecycleBinPlaylist::IncUpdateState() {
    if (Closed())
        return;
    TPlaylist::IncUpdateState();
    // A limit of 0 or less switches the trimming off.
    if (m_maxSize <= 0)
        return;
    while (Count() > m_maxSize)
        if (!Delete(Count() - 1))
            break; // an item that refuses to go stays
}

} // namespace kestrova
