/*
 * Keeps a container's cue data in step with its inner playlist: CreateItemMetadata makes an object
 * that serves as list metadata and as cue data item, and the insert and delete hooks put that same
 * object into the cue data list or take it out.
 */
#include "playlist/container_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TContainerPlaylist)
KESTROVA_CLASS_IMPL(TContainerPlaylistItemMetadata)

TContainerPlaylist::TContainerPlaylist(const TInstanceRef& iInstance, IPlaylistItem* iOwner,
                                       TRef<ICueData> iCueData)
    : TAggregatedContentPlaylist(iInstance, iOwner), m_cueData(std::move(iCueData)) {}

void TContainerPlaylist::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    TAggregatedContentPlaylist::ItemInserted(item, metadata, index);
    // Metadata can be null; such an entry then gets no cue point, and ItemDeleted makes the same
    // test.
    if (metadata)
        m_cueData->Add(metadata);
}

void TContainerPlaylist::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                                     bool clearing) {
    TAggregatedContentPlaylist::ItemDeleted(item, metadata, index, clearing);
    if (metadata)
        m_cueData->Remove(metadata);
}

// The metadata keeps its own reference to the entry, because it reads the title from it whenever
// its parameters are asked for.
IBaseList::TItem TContainerPlaylist::CreateItemMetadata(const TItem& item) {
    return TItem(
        New<TContainerPlaylistItemMetadata>(Instance(), Supports<IPlaylistItem>(item), this).get());
}

TContainerPlaylistItemMetadata::TContainerPlaylistItemMetadata(const TInstanceRef& iInstance,
                                                               TRef<IPlaylistItem> iItem,
                                                               TPersistentList* iList)
    : TPlaylistItemMetadata(iInstance, iList), m_item(std::move(iItem)) {}

} // namespace kestrova
