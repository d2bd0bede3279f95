/*
 * Ties the two lists inside a cueable item to that item: when a list's update ends with changes,
 * NotifyChange passes them on to the item. The lists hold the item by a plain pointer, so
 * ReleaseItem has to run before the item is gone.
 */
#include "playlist/embedded_lists.h"

#include "playlist/cueable_playlist_item.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TEmbeddedCueData)
KESTROVA_CLASS_IMPL(TEmbeddedMultiPlaylist)

TEmbeddedCueData::TEmbeddedCueData(const TInstanceRef& iInstance, TCueablePlaylistItem* iItem)
    : TCueData(iInstance), m_item(iItem) {}

TRef<IBaseList> TEmbeddedCueData::CreateEmpty() {
    return TRef<IBaseList>(New<TCueData>(Instance()).get());
}

// Only an ID found in this list marks it as changed; the bracket makes the flags part of one
// update.
void TEmbeddedCueData::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    TCueData::ItemChanged(flags, itemID);
    if (FindByID(itemID))
        AddChangeFlags(cdAll);
}

// Clearing under the write lock keeps the pointer from changing between the test and the call in
// NotifyChange.
void TEmbeddedCueData::ReleaseItem() {
    IMutex* m = LockWrite();
    m_item = nullptr;
    m->EndWrite();
}

// Runs at the end of the outermost bracket, holding the lock the item shares.
void TEmbeddedCueData::NotifyChange() {
    TCueData::NotifyChange();
    if (m_item && ChangeFlags() != 0 && !m_item->Closed())
        m_item->CueDataChanged();
}

TEmbeddedMultiPlaylist::TEmbeddedMultiPlaylist(const TInstanceRef& iInstance,
                                               TCueablePlaylistItem* iItem)
    : TMultiPlaylist(iInstance), m_item(iItem) {}

TRef<IBaseList> TEmbeddedMultiPlaylist::CreateEmpty() {
    return TRef<IBaseList>(New<TMultiPlaylist>(Instance()).get());
}

void TEmbeddedMultiPlaylist::ReleaseItem() {
    IMutex* m = LockWrite();
    m_item = nullptr;
    m->EndWrite();
}

void TEmbeddedMultiPlaylist::NotifyChange() {
    TMultiPlaylist::NotifyChange();
    if (m_item && ChangeFlags() != 0 && !m_item->Closed())
        m_item->ChildElementsChanged();
}

} // namespace kestrova
