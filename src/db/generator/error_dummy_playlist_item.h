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

// It carries its items in a list of its own that takes items of every kind: a container's list
// takes cueable items only, and a sub-playlist may also hold breaks, commands or placeholders,
// which would otherwise fail the slot and lose the sub-playlist for the hour.
class TTempContainerPlaylistItem final : public TContainerPlaylistItem,
                                         public virtual ITempContainerPlaylistItem {
    KESTROVA_CLASS(TTempContainerPlaylistItem)
public:
    using TContainerPlaylistItem::TContainerPlaylistItem;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    TRef<IPlaylist> GetPlaylist() override { return m_carried; }
    // The sum of the carried items' durations.
    TTimeValue GetEffectivePlaybackDuration() override;
    TTimeValue GetInnerFadeDuration() override {
        return TContainerPlaylistItem::GetInnerFadeDuration();
    }
    void SetInnerFadeDuration(TTimeValue iValue) override {
        TContainerPlaylistItem::SetInnerFadeDuration(iValue);
    }

private:
    TRef<IPlaylist> m_carried;
};

} // namespace kestrova
