/*
 * Implements the playlist's item access, its reaction to changes and the copying of its own
 * fields. Queries run in a read bracket, while changes run in update brackets. IncUpdateState
 * recalculates the times, and metadata changes reach it through MetadataChanged, which invalidates
 * the list when a change affects timing. Insertions and deletions keep the index of unique IDs in
 * step with the entries.
 */
#include "playlist/playlist.h"

#include "core/cached_supports.h"
#include "core/guid.h"
#include "playlist/playlist_item_metadata.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylist)

TPlaylist::TPlaylist(const TInstanceRef& iInstance) : TPersistentList(iInstance) {
    SetChangeMessage("PLAYLIST_CHANGE");
    SetItemChangeMessage("PLAYLISTITEM_CHANGE");
    SetListItemChangeMessage("PLAYLIST_ITEMCHANGE");
    SetListMetadataChangeMessage("PLAYLIST_METADATACHANGE");
}

TRef<IBaseList> TPlaylist::CreateEmpty() {
    return TRef<IBaseList>(New<TPlaylist>(Instance()).get());
}

// The metadata gets this playlist as its owner; the item itself plays no part in the choice of
// class.
IBaseList::TItem TPlaylist::CreateItemMetadata(const TItem& item) {
    return TItem(New<TPlaylistItemMetadata>(Instance(), this).get());
}

TRef<IPlaylistItem> TPlaylist::PlaylistItemAt(int32_t index) const {
    return SupportsCached<IPlaylistItem>(ItemAt(index));
}

TRef<IPlaylistItemMetadata> TPlaylist::PlaylistMetadataAt(int32_t index) const {
    return SupportsCached<IPlaylistItemMetadata>(MetadataAt(index));
}

TRef<IPlaylistItem> TPlaylist::GetItem(int32_t iIndex) {
    // The index check and the lookup share one bracket, so the list cannot shrink between them.
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return PlaylistItemAt(iIndex);
}

TRef<IPlaylistItemMetadata> TPlaylist::GetMetadata(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return PlaylistMetadataAt(iIndex);
}

TRef<IPlaylistItemMetadata> TPlaylist::GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) {
    TReadBracket lock(this);
    int32_t index = IndexOf(TItem(iItem.get()));
    // An item that is not in the list gives null rather than an error.
    return index < 0 ? nullptr : PlaylistMetadataAt(index);
}

TRef<IPlaylistItem> TPlaylist::GetNext(const TRef<IPlaylistItem>& iItem) {
    TReadBracket lock(this);
    int32_t index = IndexOf(TItem(iItem.get()));
    // Null both for an unknown item and for the last one: with 3 items, index 2 gives 2 + 1 >= 3.
    if (index < 0 || index + 1 >= Count())
        return nullptr;
    return PlaylistItemAt(index + 1);
}

TDateTime TPlaylist::GetStartTime(int32_t iIndex, TStartTimeType iType) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return PlaylistMetadataAt(iIndex)->GetStartTime(iType);
}

// Counts only the unbroken run of history entries at the top. For the states history, history,
// normal, history it returns 2, where GetHistoryItemCount returns 3.
int32_t TPlaylist::GetHistoryCount() {
    TReadBracket lock(this);
    int32_t count = 0;
    while (count < Count() && PlaylistMetadataAt(count)->GetState() == pisHistory)
        ++count;
    return count;
}

int32_t TPlaylist::GetHistoryItemCount() {
    TReadBracket lock(this);
    int32_t count = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (PlaylistMetadataAt(i)->GetState() == pisHistory)
            ++count;
    return count;
}

// The union over the items, each given the same default region; an empty playlist yields an empty
// set.
TRegions TPlaylist::GetRegions(TRegion iDefault) {
    TReadBracket lock(this);
    TRegions regions;
    for (int32_t i = 0; i < Count(); ++i)
        regions |= PlaylistItemAt(i)->GetRegions(iDefault);
    return regions;
}

// Changes the metadata's status flags, so it runs in an update bracket: the recalculation then
// follows once, at its end.
bool TPlaylist::ErrorCheck() {
    TUpdateBracket bracket(this);
    bool passed = true;
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(i);
        TPlaylistItemStatusFlags flags = metadata->GetStatusFlags();
        // The loop goes on after a failure, so each entry's error flag is brought up to date, and
        // an entry that passes now loses an old one.
        if (PlaylistItemAt(i)->ErrorCheck()) {
            flags.Exclude(pisfError);
        } else {
            flags.Include(pisfError);
            passed = false;
        }
        metadata->SetStatusFlags(flags);
    }
    return passed;
}

void TPlaylist::GetPlayerTimes(int32_t iIndex, bool& oActive, TTimeValue& oPosition,
                               TTimeValue& oStartPosition, TDateTime& oStartTime) {
    oActive = false;
}

void TPlaylist::IncUpdateState() {
    TPersistentList::IncUpdateState();
    // Both the calculation and its base time are virtual, so a subclass can replace either and
    // still be called from here.
    CalculateTimes(GetCalculationBaseTime());
}

// Start times change at every recalculation; passing them on would make every observer of the
// metadata hear each one, so they only mark the playlist itself.
void TPlaylist::MetadataChanged(TChangeFlags flags, TObjectID metadataID) {
    TUpdateBracket bracket(this);
    m_uniqueIDs.Refresh(metadataID); // someone may have given the entry another ID
    // With flags 0x6, bit 0x2 only marks the playlist, while 0x4 goes on to the base class and
    // then invalidates, since it is a recalculating flag. With 0x2 alone the method ends before
    // both. Invalidating for start times would let each calculation trigger the next one.
    if (flags & kStartTimesChanged)
        AddChangeFlags(kStartTimesChanged);
    const TChangeFlags others = flags & ~kStartTimesChanged;
    if (others == 0)
        return;
    TPersistentList::MetadataChanged(others, metadataID);
    if (others & kRecalculatingMetadataFlags)
        Invalidate();
}

void TPlaylist::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    TPersistentList::ItemInserted(item, metadata, index);
    if (!m_entriesTakeIDsFromXML)
        MakeUniqueIDUnique(index);
}

void TPlaylist::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                            bool clearing) {
    // The index is keyed by the metadata's object ID, so the entry is untracked through its
    // metadata and not through its ID text.
    if (auto observable = SupportsCached<IObservable>(metadata))
        m_uniqueIDs.Untrack(observable->GetObjectID());
    TPersistentList::ItemDeleted(item, metadata, index, clearing);
}

void TPlaylist::MakeUniqueIDUnique(int32_t index) {
    TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(index);
    auto observable = SupportsCached<IObservable>(MetadataAt(index));
    if (!metadata || !observable)
        return;
    const TObjectID metadataID = observable->GetObjectID();
    std::string id = metadata->GetUniqueID();
    // Of two entries with the same ID, the one already tracked keeps it and the one being handled
    // here gets a new GUID.
    if (id.empty() || m_uniqueIDs.TakenByOther(metadataID, id)) {
        id = CreateGUIDString();
        metadata->SetUniqueID(id);
    }
    // Tracked even when the ID was already unique, so that later entries are compared with this
    // one.
    m_uniqueIDs.Track(metadataID, metadata);
}

// Goes through the setters, so the new values are reported as changes like any others.
void TPlaylist::TakeOwnFields(const TRef<IPlaylist>& iSource, bool withTag) {
    SetTitle(iSource->GetTitle());
    SetBaseTime(iSource->GetBaseTime());
    if (withTag)
        SetTag(iSource->GetTag());
}

void TPlaylist::AssignItems(const TRef<IBaseList>& iValue) {
    TPersistentList::AssignItems(iValue);
    // A source that is a plain list and no playlist supplies items only; title, base time and tag
    // stay.
    if (auto source = Supports<IPlaylist>(iValue))
        TakeOwnFields(source, true);
}

void TPlaylist::DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) {
    TPersistentList::DoCopy(iValue, iWithMetadata);
    // Unlike AssignItems, a copy keeps this playlist's own tag and takes just the title and base
    // time.
    if (auto source = Supports<IPlaylist>(iValue))
        TakeOwnFields(source, false);
}

} // namespace kestrova
