#include "db/generator/error_dummy_playlist_item.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TErrorDummyPlaylistItem)
KESTROVA_CLASS_IMPL(TTempContainerPlaylistItem)

void TErrorDummyPlaylistItem::AfterConstruction() {
    TDummyPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetTitle(_("Error"));
}

} // namespace kestrova
