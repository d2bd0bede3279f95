/*
 * Keeps the items and their metadata in two parallel vectors, with two hash maps keyed by object
 * ID beside them, and keeps all four in step. Additions funnel through InsertItem and removals
 * through EraseAt, while Append, InsertList, Sync and Remove loop over the public single-item
 * calls, so hooks and index upkeep apply to them too. Mutators open a TUpdateBracket before they
 * look at the list and the locking getters a TReadBracket; the private helpers expect such a
 * bracket to be open already.
 */
#include "core/base_list.h"

#include "core/cached_supports.h"
#include "core/format.h"
#include "core/list_diff.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseList)

TBaseList::TBaseList(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {
    SetChangeMessage("LIST_CHANGE");
}

std::unique_ptr<TMessageQueue> TBaseList::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

void TBaseList::BeforeDestruction() {
    // Closing comes first: the change methods test Closed() before they call a hook, so from here
    // on they run none.
    MarkClosed();
    std::vector<TItem> items, metadataItems;
    IMutex* m = LockWrite();
    // All four containers are emptied under one write lock, so a reader finds either the full list
    // or an empty one. The swaps only exchange buffers and release no item while the lock is held.
    items.swap(m_items);
    metadataItems.swap(m_metadataItems);
    m_entriesByItemID.clear();
    m_itemIDByMetadataID.clear();
    m->EndWrite();
    // Items that outlive the list must not keep a handle that the dispatcher may hand out again.
    if (Queue())
        for (const auto& item : items)
            if (auto observable = SupportsCached<IObservable>(item))
                Queue()->StopObserving(observable.get());
    TUpdateObject::BeforeDestruction();
    // The items and their metadata go here, after the queue and without the lock.
}

void TBaseList::CheckIndex(int32_t index, int32_t limit) {
    if (index < 0 || index >= limit)
        throw EListError(Format(_("List index out of bounds (%d)"), index));
}

TRef<IBaseList> TBaseList::CreateEmpty() {
    return Supports<IBaseList>(GetClass().CreateInstance(Instance()));
}

// Locks for callers outside a bracket; code that already holds the lock uses Count() instead.
int32_t TBaseList::GetCount() {
    TReadBracket lock(this);
    return Count();
}

// Expects 0 <= index <= Count(), already checked by the caller. The metadata is created and filled
// before ItemInserting, so the hook sees it complete, and a hook that throws there leaves the
// vectors and maps unchanged.
void TBaseList::InsertItem(int32_t index, const TItem& item, const TItem& metadata) {
    TItem ownMetadata = CreateItemMetadata(item);
    AssignItemMetadata(metadata, ownMetadata);
    if (!Closed())
        ItemInserting(item, ownMetadata, index);
    m_items.insert(m_items.begin() + index, item);
    m_metadataItems.insert(m_metadataItems.begin() + index, ownMetadata);
    IndexEntry(item, ownMetadata);
    if (!Closed())
        ItemInserted(item, ownMetadata, index);
    AddChangeFlags(cdBLContent);
}

// Unindexing must come first, because it reads the entry through references into the vectors,
// which the erasures invalidate. Hooks and change flags are left to the callers.
void TBaseList::EraseAt(int32_t index) {
    UnindexEntry(ItemAt(index), MetadataAt(index));
    m_items.erase(m_items.begin() + index);
    m_metadataItems.erase(m_metadataItems.begin() + index);
}

int32_t TBaseList::AddWithMetadata(const TItem& iItem, const TItem& iMetadata) {
    TUpdateBracket bracket(this);
    // The size before the insertion is the new item's index; it is read inside the bracket so that
    // it still holds when InsertItem runs.
    int32_t index = Count();
    InsertItem(index, iItem, iMetadata);
    return index;
}

void TBaseList::InsertWithMetadata(int32_t iIndex, const TItem& iItem, const TItem& iMetadata) {
    TUpdateBracket bracket(this);
    // One past the last item is a valid place to insert: with 3 items, 0 to 3 pass and 4 raises.
    CheckIndex(iIndex, Count() + 1);
    InsertItem(iIndex, iItem, iMetadata);
}

// The item is taken out before it is put back, so newIndex counts without it: in [A, B, C, D],
// Move(0, 2) leaves [B, C, D] and then gives [B, C, A, D]. The insertion and deletion hooks do not
// run, so the observation of the item is not touched.
void TBaseList::Move(int32_t oldIndex, int32_t newIndex) {
    TUpdateBracket bracket(this);
    CheckIndex(oldIndex, Count());
    CheckIndex(newIndex, Count());
    TItem item = ItemAt(oldIndex);
    TItem metadata = MetadataAt(oldIndex);
    if (!Closed())
        ItemMoving(item, metadata, oldIndex, newIndex);
    EraseAt(oldIndex);
    m_items.insert(m_items.begin() + newIndex, item);
    m_metadataItems.insert(m_metadataItems.begin() + newIndex, metadata);
    IndexEntry(item, metadata);
    if (!Closed())
        ItemMoved(item, metadata, oldIndex, newIndex);
    AddChangeFlags(cdBLContent);
}

bool TBaseList::Delete(int32_t iIndex) {
    TUpdateBracket bracket(this);
    CheckIndex(iIndex, Count());
    // These counted copies keep the item and its metadata alive after EraseAt drops the list's own
    // references, since ItemDeleted still receives them.
    TItem item = ItemAt(iIndex);
    TItem metadata = MetadataAt(iIndex);
    bool allow = true;
    if (!Closed())
        ItemDeleting(item, metadata, iIndex, false, allow);
    if (allow) {
        EraseAt(iIndex);
        if (!Closed())
            ItemDeleted(item, metadata, iIndex, false);
    }
    AddChangeFlags(cdBLContent);
    return allow;
}

void TBaseList::Remove(const TItem& iItem) {
    TUpdateBracket bracket(this);
    for (;;) {
        int32_t index = IndexOf(iItem);
        // A refusal has to end the loop: the item stays in place, and the next IndexOf would find
        // it again without end.
        if (index < 0 || !Delete(index))
            return;
    }
}

void TBaseList::Clear() {
    TUpdateBracket bracket(this);
    const int32_t oldCount = Count();
    int32_t index = 0;
    // The index advances only past refused items, because a deletion moves the next item into the
    // same place. With [A, B, C] and B refused, A goes at 0, B is refused at 0 and C goes at 1, so
    // hooks get current positions, not the original ones.
    while (index < Count()) {
        TItem item = ItemAt(index);
        TItem metadata = MetadataAt(index);
        bool allow = true;
        if (!Closed())
            ItemDeleting(item, metadata, index, true, allow);
        if (allow) {
            EraseAt(index);
            if (!Closed())
                ItemDeleted(item, metadata, index, true);
        } else {
            ++index;
        }
    }
    if (Count() != oldCount)
        AddChangeFlags(cdBLContent);
}

void TBaseList::Assign(const TRef<IBaseList>& iValue) {
    TUpdateBracket bracket(this);
    // Items that a hook refuses to delete stay in front of the assigned ones: if A is kept,
    // assigning [X, Y] gives [A, X, Y].
    Clear();
    AssignItems(iValue);
}

void TBaseList::AssignItems(const TRef<IBaseList>& iValue) {
    TReadBracket source(iValue.get());
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i)
        AddWithMetadata(iValue->GetListItem(i), iValue->GetListItemMetadata(i));
}

void TBaseList::Append(const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(this);
    TReadBracket source(iValue.get());
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i) {
        if (iWithMetadata)
            AddWithMetadata(iValue->GetListItem(i), iValue->GetListItemMetadata(i));
        else
            Add(iValue->GetListItem(i));
    }
}

void TBaseList::InsertList(int32_t iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(this);
    // An index past the end appends instead of raising, unlike InsertWithMetadata.
    if (iIndex >= Count()) {
        Append(iValue, iWithMetadata);
        return;
    }
    TReadBracket source(iValue.get());
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i) {
        if (iWithMetadata)
            InsertWithMetadata(iIndex + i, iValue->GetListItem(i), iValue->GetListItemMetadata(i));
        else
            Insert(iIndex + i, iValue->GetListItem(i));
    }
}

// A deletion that a subclass refuses leaves its item in the list: the deletion pass steps over
// it and the insertion pass places the source's items around it, so the list ends up holding
// every source item in source order plus the refused ones.
void TBaseList::Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(this);
    TReadBracket sourceLock(iValue.get());
    // Plain pointers are enough here because items are compared by identity only; the bracket on
    // the source stays open for as long as they are used.
    std::vector<IInterface*> current, source, common;
    current.reserve(m_items.size());
    for (const auto& item : m_items)
        current.push_back(item.get());
    const int32_t sourceCount = iValue->GetCount();
    source.reserve(static_cast<size_t>(sourceCount));
    for (int32_t i = 0; i < sourceCount; ++i)
        source.push_back(iValue->GetListItem(i).get());
    LongestCommonSubsequence(current, source, common);

    size_t matched = 0;
    int32_t index = 0;
    // Deletes what is not part of the common subsequence. For current [A, B, C, D] and source [A,
    // C, E, D] the common part is A, C, D, so only B goes, and SyncInsertions then adds E at 2.
    // Matched items are never removed, so they keep the metadata they have.
    while (index < Count()) {
        if (matched < common.size() && ItemAt(index).get() == common[matched]) {
            ++matched;
            ++index;
        } else if (!Delete(index)) {
            ++index;
        }
    }
    SyncInsertions(iValue, source, common, iWithMetadata);
}

// Walks the source in order, with position as the place in this list just behind the last source
// item handled. It relies on the deletion pass having left every common item in the list in
// common's order.
void TBaseList::SyncInsertions(const TRef<IBaseList>& iValue,
                               const std::vector<IInterface*>& source,
                               const std::vector<IInterface*>& common, bool iWithMetadata) {
    int32_t position = 0;
    size_t matched = 0;
    for (size_t j = 0; j < source.size(); ++j) {
        if (matched < common.size() && source[j] == common[matched]) {
            // Steps over refused items that stand before the match. If B was refused in [A, B, C,
            // D], the search for C starts at 1, passes B and leaves position at 3, where E is then
            // inserted.
            while (position < Count() && ItemAt(position).get() != common[matched])
                ++position;
            ++position;
            ++matched;
            continue;
        }
        const auto sourceIndex = static_cast<int32_t>(j);
        if (iWithMetadata)
            InsertWithMetadata(position, iValue->GetListItem(sourceIndex),
                               iValue->GetListItemMetadata(sourceIndex));
        else
            Insert(position, iValue->GetListItem(sourceIndex));
        ++position;
    }
}

// Finds the first occurrence by pointer identity, not by content, in a linear scan; -1 means
// absent.
int32_t TBaseList::IndexOf(const TItem& iItem) {
    for (int32_t i = 0; i < Count(); ++i)
        if (ItemAt(i).get() == iItem.get())
            return i;
    return -1;
}

IBaseList::TItem TBaseList::GetListItem(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    // Returns a counted reference made while the lock is still held, so the item stays valid even
    // if another thread deletes it from the list right after.
    return ItemAt(iIndex);
}

IBaseList::TItem TBaseList::GetListItemMetadata(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return MetadataAt(iIndex);
}

IBaseList::TItem TBaseList::FindItemByGUID(const TGUID& iGUID, int32_t iIndex) {
    {
        TReadBracket lock(this);
        // Counts only the items that support the interface: if those at 1 and 4 do, iIndex 1
        // answers the item at 4. A negative iIndex matches nothing and raises.
        int32_t found = 0;
        for (const auto& item : m_items) {
            if (!SupportsGUID(item.get(), iGUID))
                continue;
            if (found == iIndex)
                return item;
            ++found;
        }
    }
    throw EListError(_("No such item"));
}

void TBaseList::IndexEntry(const TItem& item, const TItem& metadata) {
    auto observable = SupportsCached<IObservable>(item);
    if (!observable)
        return;
    const TObjectID itemID = observable->GetObjectID();
    // The same item may be in the list several times, so entries are counted: after two insertions
    // and one deletion the count is 1 and ContainsItemID still answers true.
    ++m_entriesByItemID[itemID];
    if (auto observableMetadata = SupportsCached<IObservable>(metadata))
        m_itemIDByMetadataID[observableMetadata->GetObjectID()] = itemID;
}

void TBaseList::ReserveEntries(size_t count) {
    m_items.reserve(count);
    m_metadataItems.reserve(count);
    m_entriesByItemID.reserve(count);
    m_itemIDByMetadataID.reserve(count);
}

// Mirrors IndexEntry and must get the same item and metadata pair, with unchanged object IDs. The
// key goes with the last entry, because ContainsItemID tests only whether it exists.
void TBaseList::UnindexEntry(const TItem& item, const TItem& metadata) {
    auto observable = SupportsCached<IObservable>(item);
    if (!observable)
        return;
    auto entries = m_entriesByItemID.find(observable->GetObjectID());
    if (entries != m_entriesByItemID.end() && --entries->second == 0)
        m_entriesByItemID.erase(entries);
    if (auto observableMetadata = SupportsCached<IObservable>(metadata))
        m_itemIDByMetadataID.erase(observableMetadata->GetObjectID());
}

// Leaves oItemID untouched when it answers false.
bool TBaseList::FindItemIDOfMetadata(TObjectID metadataID, TObjectID& oItemID) const {
    auto found = m_itemIDByMetadataID.find(metadataID);
    if (found == m_itemIDByMetadataID.end())
        return false;
    oItemID = found->second;
    return true;
}

// An override has to call this one, or the item's changes are not observed; the same goes for
// ItemDeleted, which ends the observation.
void TBaseList::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    if (auto observable = SupportsCached<IObservable>(item))
        Queue()->Observe(observable.get());
}

void TBaseList::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                            bool clearing) {
    if (auto observable = SupportsCached<IObservable>(item))
        Queue()->StopObserving(observable.get());
}

} // namespace kestrova
