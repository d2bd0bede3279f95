/*
 * Lays playlists and nested containers out as one flat list whose entries carry an offset, region
 * and level in their metadata. AddItem and AddPlaylist open an update bracket and enter a
 * recursion in which AddItemAt unfolds a container into its playlists and AddPlaylistAt passes
 * each of their items back. The total duration is worked out anew from the entries in
 * IncUpdateState.
 */
#include "playlist/multi_playlist.h"

#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/translate.h"
#include "playlist/multi_playlist_item_metadata.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TMultiPlaylist)

TRef<IPlaylistItem> TMultiPlaylist::GetItem(int32_t iIndex) {
    return Supports<IPlaylistItem>(GetListItem(iIndex));
}

TRef<IMultiPlaylistItemMetadata> TMultiPlaylist::GetMetadata(int32_t iIndex) {
    return Supports<IMultiPlaylistItemMetadata>(GetListItemMetadata(iIndex));
}

TRegions TMultiPlaylist::GetRegions() {
    TReadBracket lock(this);
    TRegions result;
    for (int32_t i = 0; i < Count(); ++i)
        result.set(MetadataOf(i)->GetRegion());
    return result;
}

IBaseList::TItem TMultiPlaylist::CreateItemMetadata(const TItem&) {
    return TItem(New<TMultiPlaylistItemMetadata>(Instance(), this).get());
}

void TMultiPlaylist::IncUpdateState() {
    TPersistentList::IncUpdateState();
    // The latest end counts, not the sum, because entries may overlap: offsets 0 and 20 with
    // durations 30 and 5 give max(30, 25) = 30. An empty list gives 0.
    TTimeValue duration = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<IPlaylistItem>(ItemAt(i));
        duration =
            std::max(duration, MetadataOf(i)->GetOffset() + item->GetEffectivePlaybackDuration());
    }
    m_duration = duration;
}

void TMultiPlaylist::AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                             TRegion iRegion, int32_t iLevel) {
    TUpdateBracket bracket(this);
    AddItemAt(iItem, iOffset, iExpand, iRegion, iLevel, 0);
}

void TMultiPlaylist::AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand,
                                 TRegion iRegion, int32_t iLevel, TTimeValue iExtraOffset) {
    TUpdateBracket bracket(this);
    AddPlaylistAt(iList, iOffset, iExpand, iRegion, iLevel, iExtraOffset, 0);
}

void TMultiPlaylist::AddItemAt(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                               TRegion iRegion, int32_t iLevel, int32_t iDepth) {
    // Without iExpand both stay null, and a container is added as one ordinary entry.
    auto container = iExpand ? Supports<IContainerPlaylistItem>(iItem) : nullptr;
    auto regionContainer = iExpand ? Supports<IRegionContainerPlaylistItem>(iItem) : nullptr;
    // Ends the recursion even for a container that holds itself. iDepth is kept apart from iLevel
    // because the caller chooses the starting level. Plain items are still added at the limit.
    if ((container || regionContainer) && iDepth >= kMaxContainerDepth)
        throw Exception(_("Containers are nested too deeply."));
    if (container) {
        AddPlaylistAt(container->GetPlaylist(), iOffset, iExpand, iRegion, iLevel + 1, 0,
                      iDepth + 1);
    } else if (regionContainer) {
        // Each region's content starts at the same iOffset, so the regions run side by side, and
        // its number replaces iRegion. The extra offset is not passed on to nested lists.
        for (int region = 1; region <= 255; ++region) {
            const auto number = static_cast<TRegion>(region);
            if (regionContainer->HasContent(number))
                AddPlaylistAt(regionContainer->GetContent(number), iOffset, iExpand, number,
                              iLevel + 1, 0, iDepth + 1);
        }
    } else {
        // Filled in before it is added, so that the entry enters the list with its final offset.
        auto metadata = New<TMultiPlaylistItemMetadata>(Instance());
        metadata->SetOffset(iOffset);
        metadata->SetRegion(iRegion);
        metadata->SetLevel(iLevel);
        AddWithMetadata(TItem(iItem.get()), TItem(metadata.get()));
    }
}

void TMultiPlaylist::AddPlaylistAt(const TRef<IPlaylist>& iList, TTimeValue iOffset,
                                   bool iExpand, TRegion iRegion, int32_t iLevel,
                                   TTimeValue iExtraOffset, int32_t iDepth) {
    // Held for the whole walk, since the count is read only once.
    TReadBracket<IPlaylist> lock(iList.get());
    TTimeValue offset = iOffset;
    for (int32_t i = 0, count = iList->GetCount(); i < count; ++i) {
        auto item = Supports<IPlaylistItem>(iList->GetListItem(i));
        if (!item || !item->IsCueable())
            throw Exception(Format(_("Item '%s' is not cueable."),
                                   item ? item->GetSummary() : std::string()));
        // An entry's offset is where its position 0 lies, so a later item moves back by its
        // cue-in. With iOffset 0, a first playback end of 30 and a second cue-in of 2, the second
        // item gets 28 and is heard from 30. The first item is not moved.
        if (i > 0)
            offset -= item->GetCuePosition(ptCueIn);
        AddItemAt(item, offset, iExpand, iRegion, iLevel, iDepth);
        offset += item->GetEffectivePlaybackEnd() + iExtraOffset;
    }
}

} // namespace kestrova
