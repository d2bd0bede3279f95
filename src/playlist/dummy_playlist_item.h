#pragma once
// TDummyPlaylistItem: a placeholder with text and an editable duration that plays nothing.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/playlist_item.h"

namespace kestrova {

class TDummyPlaylistItem : public TPlaylistItem, public virtual IDummyPlaylistItem {
    KESTROVA_CLASS(TDummyPlaylistItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "Dummy"; }
    // Also the title of a new dummy item.
    static std::string GetClassDescription();

    void AfterConstruction() override;
    TPlaylistItemCapabilities GetCapabilities() override { return {picEditDuration}; }
};

} // namespace kestrova
