#pragma once
// TContainerPlaylist: the playlist inside a container item. The metadata of each entry is at
// the same time one cue data item of the container, positioned where the entry starts and
// labelled with its title, so the container's cue points follow its content.

#include "core/contracts/cue_data.h"
#include "playlist/aggregated_content_playlist.h"
#include "playlist/playlist_item_metadata.h"

namespace kestrova {

class TContainerPlaylist final : public TAggregatedContentPlaylist {
    KESTROVA_CLASS(TContainerPlaylist)
public:
    TContainerPlaylist(const TInstanceRef& iInstance, IPlaylistItem* iOwner,
                       TRef<ICueData> iCueData);

protected:
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                     bool clearing) override;
    TItem CreateItemMetadata(const TItem& item) override;

private:
    TRef<ICueData> m_cueData;
};

class TContainerPlaylistItemMetadata final : public TPlaylistItemMetadata,
                                             public virtual ICueDataItem {
    KESTROVA_CLASS(TContainerPlaylistItemMetadata)
public:
    TContainerPlaylistItemMetadata(const TInstanceRef& iInstance, TRef<IPlaylistItem> iItem,
                                   TPersistentList* iList);

    std::string GetDescription() override { return "Description"; }
    // Where the entry starts in the container, as the time calculation found it.
    TTimeValue GetPosition() override { return GetOffset(); }
    // The position follows the playlist; a cue editor cannot move it.
    void SetPosition(TTimeValue) override {}
    std::string GetParameters() override { return m_item->GetTitle(); }

private:
    TRef<IPlaylistItem> m_item;
};

} // namespace kestrova
