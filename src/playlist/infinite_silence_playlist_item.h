#pragma once
// TInfiniteSilencePlaylistItem: silence without end, until the player stops or fades it. Its
// source comes from the audio library and needs no device.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/playable_playlist_item.h"

namespace kestrova {

class TInfiniteSilencePlaylistItem : public TPlayablePlaylistItem,
                                     public virtual IInfiniteSilencePlaylistItem {
    KESTROVA_CLASS(TInfiniteSilencePlaylistItem)
public:
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
    static std::string GetClassID() { return "InfiniteSilence"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    // The audio library's infinite-silence source, whatever the device.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
};

} // namespace kestrova
