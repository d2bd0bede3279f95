#pragma once
// TInfiniteStreamPlaylistItem: a network stream played until the player stops it. It has no
// cue points and no end of its own.

#include "playlist/playable_playlist_item.h"
#include "playlist/url_item.h"

namespace kestrova {

class TInfiniteStreamPlaylistItem : public TStreamTimeoutItem<TURLItem<TPlayablePlaylistItem>> {
    KESTROVA_CLASS(TInfiniteStreamPlaylistItem)
public:
    using TStreamTimeoutItem::TStreamTimeoutItem;
    static std::string GetClassID() { return "InfiniteStream"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    // The device's network stream itself, without end.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    // Unlike the finite kind, the URL is empty unless the element holds one.
    void DoLoadFromXML(const XmlNode& iXML) override;
};

} // namespace kestrova
