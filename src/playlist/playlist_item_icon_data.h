#pragma once
// TPlaylistItemIconData: the picture bytes of an item's icon. It locks with its item and
// reports its changes as the item's icon change.

#include "core/inline_data.h"

namespace kestrova {

class TPlaylistItem;

class TPlaylistItemIconData final : public TInlineData {
    KESTROVA_CLASS(TPlaylistItemIconData)
public:
    // Made by the item with the item's lock; iItem is not counted (the item owns this).
    TPlaylistItemIconData(const TInstanceRef& iInstance, TPlaylistItem* iItem);

    // The item is going: from now on changes report to nobody. Under the shared lock.
    void ReleaseItem();

protected:
    void NotifyChange() override;

private:
    TPlaylistItem* m_item;
};

} // namespace kestrova
