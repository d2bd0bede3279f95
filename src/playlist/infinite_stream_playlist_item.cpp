/*
 * Provides a playlist item for a network stream without an end. Construction sets the item type,
 * loading fills in the URL, and the playback device then builds the source from that URL and the
 * item's timeout.
 */
#include "playlist/infinite_stream_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/translate.h"
#include "playlist/internal/stream_item_parts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TInfiniteStreamPlaylistItem)

std::string TInfiniteStreamPlaylistItem::GetClassDescription() {
    return _("Stream (infinite)");
}

void TInfiniteStreamPlaylistItem::AfterConstruction() {
    TPlayablePlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitStream);
}

TRef<IAudioSource> TInfiniteStreamPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                            const TRef<IPlaybackDeviceList>&) {
    // Needs a device, since the device itself creates the source.
    return iDevice->BuildNetworkStreamSource(
        TRef<IPlaylistItem>(this), StreamURLToOpen(Instance(), *this, GetURL()), 0, GetTimeout());
}

void TInfiniteStreamPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    // Must come before the inherited load, which may fill the URL; clearing it afterwards would
    // lose the value just read.
    m_url.clear();
    TStreamTimeoutItem::DoLoadFromXML(iXML);
}

} // namespace kestrova
