#include "playlist/break_playlist_item.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBreakPlaylistItem)

std::string TBreakPlaylistItem::GetClassDescription() {
    return _("Automation Break Point");
}

// The title is a fixed word that playlists show in every language.
void TBreakPlaylistItem::AfterConstruction() {
    TPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetTitle("BREAK");
    SetItemType(pitBreak);
}

} // namespace kestrova
