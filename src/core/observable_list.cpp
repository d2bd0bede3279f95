/*
 * Looks up items by object ID and gathers change reports about them until the list notifies its
 * observers. Item messages arrive through HandleMessage and ItemChanged, metadata reports through
 * MetadataChanged; both end in QueueChange, each with its own pending store. CollectChanges and
 * NotifyChange extend the base list's steps, the latter emptying both stores into messages.
 */
#include "core/observable_list.h"

#include "core/cached_supports.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TObservableList)

TObservableList::TObservableList(const TInstanceRef& iInstance) : TBaseList(iInstance) {}

int32_t TObservableList::IndexOfID(TObjectID iID) {
    TReadBracket lock(this);
    if (!ContainsItemID(iID))
        return -1;
    for (int32_t i = 0; i < Count(); ++i) {
        auto observable = SupportsCached<IObservable>(ItemAt(i));
        if (observable && observable->GetObjectID() == iID)
            return i;
    }
    return -1;
}

TRef<IObservable> TObservableList::FindByID(TObjectID iID) {
    // Held across both steps so that the index still fits the list at ItemAt; IndexOfID opens a
    // nested read bracket of its own.
    TReadBracket lock(this);
    int32_t index = IndexOfID(iID);
    return index < 0 ? nullptr : SupportsCached<IObservable>(ItemAt(index));
}

TRef<IObservable> TObservableList::FindByMetadataID(TObjectID iID) {
    TReadBracket lock(this);
    TObjectID itemID = 0;
    return FindItemIDOfMetadata(iID, itemID) ? FindByID(itemID) : nullptr;
}

void TObservableList::HandleMessage(const TMessageRef& iMessage) {
    TBaseList::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != m_itemChangeMessage)
        return;
    // A message without data counts as a change with no flags set.
    TChangeFlags flags = iMessage->GetDataCount() > 0 ? iMessage->GetData(0).AsLongWord() : 0;
    ItemChanged(flags, iMessage->GetSender());
}

void TObservableList::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    if (!ContainsItemID(itemID))
        return;
    QueueChange(m_pendingItemChanges, flags, itemID);
}

void TObservableList::MetadataChanged(TChangeFlags flags, TObjectID metadataID) {
    TUpdateBracket bracket(this);
    TObjectID itemID = 0;
    if (FindItemIDOfMetadata(metadataID, itemID))
        QueueChange(m_pendingMetadataChanges, flags, itemID);
}

// Moves a repeated change to the end and keeps the union of flags. Item 7 with flag 1, item 9,
// then item 7 with flag 4 leaves entry 0 marked merged, and entry 2 holds item 7 with flags 5; 9
// is posted before 7.
void TObservableList::QueueChange(TPendingChanges& pending, TChangeFlags flags,
                                  TObjectID itemID) {
    auto [slot, added] = pending.slots.try_emplace(itemID, pending.changes.size());
    if (!added) {
        TPendingChange& old = pending.changes[slot->second];
        flags |= old.flags;
        // The old entry is marked, not erased, because erasing would shift the positions stored in
        // slots.
        old.merged = true;
        slot->second = pending.changes.size();
    }
    pending.changes.push_back(TPendingChange{itemID, flags, false});
}

void TObservableList::CollectChanges(bool& ioChanged) {
    TBaseList::CollectChanges(ioChanged);
    if (!m_pendingItemChanges.changes.empty())
        ioChanged = true;
}

void TObservableList::NotifyChange() {
    TBaseList::NotifyChange();
    PostPending(m_pendingItemChanges, m_listItemChangeMessage);
    PostPending(m_pendingMetadataChanges, m_listMetadataChangeMessage);
}

void TObservableList::PostPending(TPendingChanges& pending, const std::string& messageType) {
    // The batch is taken out before posting, so changes queued meanwhile start a new one. The
    // slots go with it, since they index the vector just emptied.
    std::vector<TPendingChange> changes;
    changes.swap(pending.changes);
    pending.slots.clear();
    for (const TPendingChange& change : changes)
        if (!change.merged)
            PostToObservers(NewMessage(messageType, GetObjectID(),
                                       {TVariant(static_cast<int64_t>(change.itemID)),
                                        TVariant(change.flags)}));
}

} // namespace kestrova
