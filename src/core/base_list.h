#pragma once
// TBaseList: the thread-safe ordered list every list of domain objects is built on. Items are
// held as counted IInterface references and compared by identity; a parallel list holds each
// item's metadata (or none). Virtual hooks run around every insertion, deletion and move, so a
// subclass can follow or refuse them; every change posts "LIST_CHANGE" when its bracket closes.

#include "core/update_object.h"

#include <unordered_map>
#include <vector>

namespace kestrova {

// The content of a base list changed: an item was inserted, deleted or moved.
inline constexpr TChangeFlags cdBLContent = 1;

class IBaseList : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{B8EEB016-F9C8-4F8A-8175-A55202865C00}");
    using TItem = TRef<IInterface>;

    virtual TRef<IBaseList> CreateEmpty() = 0;
    virtual int32_t GetCount() = 0;
    virtual int32_t Add(const TItem& iItem) = 0;
    // The list stores a metadata object of its own, into which iMetadata is copied.
    virtual int32_t AddWithMetadata(const TItem& iItem, const TItem& iMetadata) = 0;
    virtual void Insert(int32_t iIndex, const TItem& iItem) = 0;
    virtual void InsertWithMetadata(int32_t iIndex, const TItem& iItem, const TItem& iMetadata) = 0;
    // newIndex is a position in the list without the moved item.
    virtual void Move(int32_t oldIndex, int32_t newIndex) = 0;
    // False when a hook refused; the list still reports a content change.
    virtual bool Delete(int32_t iIndex) = 0;
    // Every occurrence, up to the first one a hook refuses.
    virtual void Remove(const TItem& iItem) = 0;
    // Every item the hooks allow; the refused ones keep their order.
    virtual void Clear() = 0;
    virtual void Assign(const TRef<IBaseList>& iValue) = 0;
    virtual void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    virtual void InsertList(int32_t iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    // Makes the list equal to iValue with the fewest deletions and insertions.
    virtual void Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    // Takes no lock: the caller holds one.
    virtual int32_t IndexOf(const TItem& iItem) = 0;
    virtual TItem GetListItem(int32_t iIndex) = 0;
    virtual TItem GetListItemMetadata(int32_t iIndex) = 0;
    // The iIndex-th item supporting the interface iGUID; raises "No such item" without one.
    virtual TItem FindItemByGUID(const TGUID& iGUID, int32_t iIndex) = 0;
};

class TBaseList : public TUpdateObject, public virtual IBaseList {
    KESTROVA_CLASS(TBaseList)
public:
    explicit TBaseList(const TInstanceRef& iInstance);

    TRef<IBaseList> CreateEmpty() override;
    int32_t GetCount() override;
    int32_t Add(const TItem& iItem) override { return AddWithMetadata(iItem, nullptr); }
    int32_t AddWithMetadata(const TItem& iItem, const TItem& iMetadata) override;
    void Insert(int32_t iIndex, const TItem& iItem) override {
        InsertWithMetadata(iIndex, iItem, nullptr);
    }
    void InsertWithMetadata(int32_t iIndex, const TItem& iItem, const TItem& iMetadata) override;
    void Move(int32_t oldIndex, int32_t newIndex) override;
    bool Delete(int32_t iIndex) override;
    void Remove(const TItem& iItem) override;
    void Clear() override;
    void Assign(const TRef<IBaseList>& iValue) override;
    void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    void InsertList(int32_t iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    void Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    int32_t IndexOf(const TItem& iItem) override;
    TItem GetListItem(int32_t iIndex) override;
    TItem GetListItemMetadata(int32_t iIndex) override;
    TItem FindItemByGUID(const TGUID& iGUID, int32_t iIndex) override;

    void BeforeDestruction() override;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;

    // Hooks, called inside the list's bracket and skipped once the list is closed.
    virtual void ItemInserting(const TItem& item, const TItem& metadata, int32_t index) {}
    // Observes the item when it is observable.
    virtual void ItemInserted(const TItem& item, const TItem& metadata, int32_t index);
    // ioAllow enters true; a subclass sets it to false to keep the item.
    virtual void ItemDeleting(const TItem& item, const TItem& metadata, int32_t index,
                              bool clearing, bool& ioAllow) {}
    // Stops observing the item.
    virtual void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                             bool clearing);
    virtual void ItemMoving(const TItem& item, const TItem& metadata, int32_t oldIndex,
                            int32_t newIndex) {}
    virtual void ItemMoved(const TItem& item, const TItem& metadata, int32_t oldIndex,
                           int32_t newIndex) {}
    // Appends every item of iValue with its metadata.
    virtual void AssignItems(const TRef<IBaseList>& iValue);
    // The metadata object of a newly inserted item; the base keeps none.
    virtual TItem CreateItemMetadata(const TItem& item) { return nullptr; }
    // Copies given metadata (of another list or of nobody) into the one just created.
    virtual void AssignItemMetadata(const TItem& source, const TItem& target) {}

    // Direct access for subclasses holding the list's lock.
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    const TItem& ItemAt(int32_t index) const { return m_items[static_cast<size_t>(index)]; }
    const TItem& MetadataAt(int32_t index) const {
        return m_metadataItems[static_cast<size_t>(index)];
    }
    const std::vector<TItem>& MetadataItems() const { return m_metadataItems; }

    // Raises the list-index error unless 0 <= index < limit.
    static void CheckIndex(int32_t index, int32_t limit);

    // Lookups by object ID without a scan, for subclasses holding the list's lock: whether an
    // observable entry has the item, and the item ID of the entry whose metadata has the ID.
    bool ContainsItemID(TObjectID itemID) const { return m_entriesByItemID.count(itemID) != 0; }
    bool FindItemIDOfMetadata(TObjectID metadataID, TObjectID& oItemID) const;
    // Room for count entries in all, for a subclass about to add many (a load), holding the lock.
    void ReserveEntries(size_t count);

private:
    void InsertItem(int32_t index, const TItem& item, const TItem& metadata);
    void EraseAt(int32_t index);
    void IndexEntry(const TItem& item, const TItem& metadata);
    void UnindexEntry(const TItem& item, const TItem& metadata);
    void SyncInsertions(const TRef<IBaseList>& iValue, const std::vector<IInterface*>& source,
                        const std::vector<IInterface*>& common, bool iWithMetadata);

    std::vector<TItem> m_items;
    std::vector<TItem> m_metadataItems;
    // Kept with the entries: a list of thousands hears a change of each of them while a
    // playlist loads or its times are calculated, and each must find its entry at once.
    std::unordered_map<TObjectID, int32_t> m_entriesByItemID; // entries per item
    std::unordered_map<TObjectID, TObjectID> m_itemIDByMetadataID;
};

} // namespace kestrova
