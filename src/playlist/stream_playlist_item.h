#pragma once
// TStreamPlaylistItem: a network stream played for the item's Duration, with fades and cue
// points like a file. Its URL may hold variables, expanded when the stream is opened.

#include "playlist/url_playlist_item.h"

namespace kestrova {

class TStreamPlaylistItem : public TStreamTimeoutItem<TURLPlaylistItem> {
    KESTROVA_CLASS(TStreamPlaylistItem)
public:
    using TStreamTimeoutItem::TStreamTimeoutItem;
    static std::string GetClassID() { return "Stream"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    TPlaylistItemCapabilities GetCapabilities() override;
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
};

} // namespace kestrova
