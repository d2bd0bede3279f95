#pragma once
// TURLPlaylistItem: a cueable item that plays the audio at a URL for its Duration. The base of
// the stream item; not a kind of its own in the factory.

#include "playlist/cueable_playlist_item.h"
#include "playlist/url_item.h"

namespace kestrova {

class TURLPlaylistItem : public TURLItem<TCueablePlaylistItem> {
    KESTROVA_CLASS(TURLPlaylistItem)
public:
    using TURLItem::TURLItem;
    static std::string GetClassID() { return "Stream"; }
    static std::string GetClassDescription();

    std::string GetSummary() override { return GetURL(); }
    // The device's network stream, ended after Duration by a slave source.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    // The device's source for iURL, wrapped to end after the item's Duration.
    TRef<IAudioSource> BuildFiniteSource(const TRef<IPlaybackDevice>& iDevice,
                                         const std::string& iURL, int32_t iTimeout);
};

} // namespace kestrova
