#pragma once
// TAggregatedPlaylistItem: an entry that plays several inner items as one. The playout sees one
// item with one duration and one source; the item lays its inner items out on a multi-playlist
// and has the device build one source per region from it.

#include "playlist/cueable_playlist_item.h"

namespace kestrova {

class TAggregatedPlaylistItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TAggregatedPlaylistItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;

    // How deep containers may nest inside each other in a stored document.
    static constexpr int kMaxNesting = 32;

    // Brings the inner items' durations up to date from their own sources, then builds the
    // source of the items to play: one multi-region source when the device plays every region
    // itself, otherwise one multi source per region that has a device, together in a slave
    // source when there are several. Raises "Container is empty." without items.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

    // The items this one plays, each at its offset and in its region.
    virtual TRef<IMultiPlaylist> CreateAggregatedItems() = 0;

protected:
    // Held while an aggregated item loads or copies its content, which loads or copies the
    // aggregated items inside it: one more level than kMaxNesting raises "Containers are
    // nested too deeply." instead of running the stack out.
    class TNestingLevel {
    public:
        TNestingLevel();
        ~TNestingLevel();
        TNestingLevel(const TNestingLevel&) = delete;
        TNestingLevel& operator=(const TNestingLevel&) = delete;
    };

    // Raised by a change of the content, so the update ends in a recalculation.
    static constexpr TChangeFlags kContentChanged = 0x2000;
    // Raises kContentChanged for "PLAYLIST_CHANGE" and "PLAYLIST_ITEMCHANGE" of iContent.
    void HandleContentMessage(const TMessageRef& iMessage);

private:
    void RefreshInnerDurations(const TRef<IPlaybackDevice>& iDevice,
                               const TRef<IPlaybackDeviceList>& iRegionDevices);
};

} // namespace kestrova
