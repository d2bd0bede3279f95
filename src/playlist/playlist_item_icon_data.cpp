#include "playlist/playlist_item_icon_data.h"

#include "playlist/playlist_item.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistItemIconData)

TPlaylistItemIconData::TPlaylistItemIconData(const TInstanceRef& iInstance, TPlaylistItem* iItem)
    : TInlineData(iInstance), m_item(iItem) {}

void TPlaylistItemIconData::ReleaseItem() {
    IMutex* m = LockWrite();
    m_item = nullptr;
    m->EndWrite();
}

// Runs at the end of the outermost bracket, holding the lock the item shares.
void TPlaylistItemIconData::NotifyChange() {
    TInlineData::NotifyChange();
    if (m_item && ChangeFlags() != 0 && !m_item->Closed())
        m_item->IconDataChanged();
}

} // namespace kestrova
