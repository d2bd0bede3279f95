/*
 * Turns the URL item into the stream kind: it sets its own item type, adds an editable duration to
 * the capabilities and plays the expanded URL with its time-out through BuildFiniteSource.
 */
#include "playlist/stream_playlist_item.h"

#include "core/translate.h"
#include "playlist/internal/stream_item_parts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TStreamPlaylistItem)

std::string TStreamPlaylistItem::GetClassDescription() {
    return _("Stream");
}

void TStreamPlaylistItem::AfterConstruction() {
    TURLPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitStream);
}

TPlaylistItemCapabilities TStreamPlaylistItem::GetCapabilities() {
    return TURLPlaylistItem::GetCapabilities().Include(picEditDuration);
}

TRef<IAudioSource> TStreamPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                    const TRef<IPlaybackDeviceList>&) {
    // The URL is expanded here at each build, so the stored text keeps its variables.
    return BuildFiniteSource(iDevice, StreamURLToOpen(Instance(), *this, GetURL()),
                             GetTimeout());
}

} // namespace kestrova
