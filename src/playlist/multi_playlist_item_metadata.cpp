/*
 * Copies an entry's timeline placement (level, region, expanded mark and offset) after the base
 * part; a source that is not multi-playlist metadata leaves all four values as they were.
 */
#include "playlist/multi_playlist_item_metadata.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TMultiPlaylistItemMetadata)

void TMultiPlaylistItemMetadata::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItemMetadata::DoAssign(iItem);
    auto source = Supports<IMultiPlaylistItemMetadata>(iItem);
    if (!source)
        return;
    m_level = source->GetLevel();
    m_region = source->GetRegion();
    m_expanded = source->GetExpanded();
    m_offset = source->GetOffset();
}

} // namespace kestrova
