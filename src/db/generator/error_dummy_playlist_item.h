#pragma once
// The generator's own item kinds, made only while an hour is generated and registered nowhere:
// TErrorDummyPlaylistItem holds the place of a slot that could not be filled and is removed
// before the hour is returned; TTempContainerPlaylistItem carries the items of an "all from
// sub-playlist" slot until the hour is assembled, where its items are unpacked and it is not.

#include "playlist/container_playlist_item.h"
#include "playlist/dummy_playlist_item.h"

namespace kestrova {

class IErrorDummyPlaylistItem : public virtual IDummyPlaylistItem {
public:
    KESTROVA_INTERFACE("{BCD07363-7678-4C03-A4BD-4F01EDA5B2EF}");
};

class ITempContainerPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{4EF5FBAA-2AF3-4DFE-87AF-29DEABDCE7B7}");
    virtual TRef<IPlaylist> GetPlaylist() = 0;
    virtual TTimeValue GetInnerFadeDuration() = 0;
    virtual void SetInnerFadeDuration(TTimeValue iValue) = 0;
};

// Titled "Error".
class TErrorDummyPlaylistItem final : public TDummyPlaylistItem,
                                      public virtual IErrorDummyPlaylistItem {
    KESTROVA_CLASS(TErrorDummyPlaylistItem)
public:
    using TDummyPlaylistItem::TDummyPlaylistItem;
    void AfterConstruction() override;
};

class TTempContainerPlaylistItem final : public TContainerPlaylistItem,
                                         public virtual ITempContainerPlaylistItem {
    KESTROVA_CLASS(TTempContainerPlaylistItem)
public:
    using TContainerPlaylistItem::TContainerPlaylistItem;
    TRef<IPlaylist> GetPlaylist() override { return TContainerPlaylistItem::GetPlaylist(); }
    TTimeValue GetInnerFadeDuration() override {
        return TContainerPlaylistItem::GetInnerFadeDuration();
    }
    void SetInnerFadeDuration(TTimeValue iValue) override {
        TContainerPlaylistItem::SetInnerFadeDuration(iValue);
    }
};

} // namespace kestrova
