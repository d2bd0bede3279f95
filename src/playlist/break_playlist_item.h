#pragma once
// TBreakPlaylistItem: the point at which the automation stops. It plays nothing; the time
// calculation counts the time since the last break from it.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/playlist_item.h"

namespace kestrova {

class TBreakPlaylistItem : public TPlaylistItem, public virtual IBreakPlaylistItem {
    KESTROVA_CLASS(TBreakPlaylistItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "Break"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
};

} // namespace kestrova
