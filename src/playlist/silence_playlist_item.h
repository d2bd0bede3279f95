#pragma once
// TSilencePlaylistItem: a gap of a set length, cued like any other cueable item. It plays as a
// virtual WAV file of zeros, so the device treats it like a file.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/cueable_playlist_item.h"

namespace kestrova {

class TSilencePlaylistItem : public TCueablePlaylistItem, public virtual ISilencePlaylistItem {
    KESTROVA_CLASS(TSilencePlaylistItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "Silence"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    TPlaylistItemCapabilities GetCapabilities() override;
    // A silence stream of the item's duration, decoded by iDevice.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
};

} // namespace kestrova
