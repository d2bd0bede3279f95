#pragma once
// The cue data and the child elements a cueable item owns. Both lock with the item, so a change
// in either is part of the item's update, and both report their changes as the item's own.

#include "playlist/cue_data/cue_data.h"
#include "playlist/multi_playlist.h"

namespace kestrova {

class TCueablePlaylistItem;

class TEmbeddedCueData final : public TCueData {
    KESTROVA_CLASS(TEmbeddedCueData)
public:
    // Made by the item with the item's lock; iItem is not counted (the item owns this).
    TEmbeddedCueData(const TInstanceRef& iInstance, TCueablePlaylistItem* iItem);

    // A copy stands alone: a plain cue data list.
    TRef<IBaseList> CreateEmpty() override;
    // A change of a track is a change of the whole list.
    void ItemChanged(TChangeFlags flags, TObjectID itemID) override;
    // The item is going: from now on changes report to nobody.
    void ReleaseItem();

protected:
    void NotifyChange() override;

private:
    TCueablePlaylistItem* m_item;
};

class TEmbeddedMultiPlaylist final : public TMultiPlaylist {
    KESTROVA_CLASS(TEmbeddedMultiPlaylist)
public:
    TEmbeddedMultiPlaylist(const TInstanceRef& iInstance, TCueablePlaylistItem* iItem);

    TRef<IBaseList> CreateEmpty() override;
    void ReleaseItem();

protected:
    void NotifyChange() override;

private:
    TCueablePlaylistItem* m_item;
};

} // namespace kestrova
