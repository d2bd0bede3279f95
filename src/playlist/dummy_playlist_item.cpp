/*
 * Gives each new placeholder item the type pitDummy, set in an update bracket once the inherited
 * construction is done.
 */
#include "playlist/dummy_playlist_item.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDummyPlaylistItem)

std::string TDummyPlaylistItem::GetClassDescription() {
    return _("Dummy");
}

void TDummyPlaylistItem::AfterConstruction() {
    TPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitDummy);
}

} // namespace kestrova
