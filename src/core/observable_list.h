#pragma once
// TObservableList: a base list that hears the change messages of its items and the changes of
// their metadata, and turns them into list messages. While a bracket is open, any number of
// changes of one item merge into one pending message with the union of their flags; when the
// outermost bracket closes the observers get "LIST_CHANGE" first, then the item changes, then
// the metadata changes.

#include "core/base_list.h"

#include <unordered_map>

namespace kestrova {

class IObservableList : public virtual IBaseList {
public:
    KESTROVA_INTERFACE("{E9CE75BB-0A06-4CF6-B03F-CF9D7FFA642B}");
    // The first index whose item has the object ID, -1 when none.
    virtual int32_t IndexOfID(TObjectID iID) = 0;
    virtual TRef<IObservable> FindByID(TObjectID iID) = 0;
    // The first item whose metadata is observable and has the object ID, or none.
    virtual TRef<IObservable> FindByMetadataID(TObjectID iID) = 0;
};

class TObservableList : public TBaseList, public virtual IObservableList {
    KESTROVA_CLASS(TObservableList)
public:
    explicit TObservableList(const TInstanceRef& iInstance);

    int32_t IndexOfID(TObjectID iID) override;
    TRef<IObservable> FindByID(TObjectID iID) override;
    TRef<IObservable> FindByMetadataID(TObjectID iID) override;

    // Queues, or merges into the pending one, a list message for a changed item; changes of
    // objects not in the list are ignored. The queue calls it for every item change message.
    virtual void ItemChanged(TChangeFlags flags, TObjectID itemID);
    // The same for changed metadata: the message names the item the metadata belongs to.
    // Metadata reports here directly, in the thread that changed it.
    virtual void MetadataChanged(TChangeFlags flags, TObjectID metadataID);

protected:
    void HandleMessage(const TMessageRef& iMessage) override;
    void CollectChanges(bool& ioChanged) override;
    void NotifyChange() override;

    // Message types; the playlist uses its own.
    void SetItemChangeMessage(const std::string& value) { m_itemChangeMessage = value; }
    void SetListItemChangeMessage(const std::string& value) { m_listItemChangeMessage = value; }
    void SetListMetadataChangeMessage(const std::string& value) {
        m_listMetadataChangeMessage = value;
    }

private:
    // Messages in the order of each item's latest change. A merged change leaves an empty slot
    // behind, and the index finds an item's slot at once, so a bracket around thousands of new
    // entries (a playlist loading) costs no scan per change.
    // The messages are made when they are posted: a change merged into a later one costs none.
    struct TPendingChange {
        TObjectID itemID;
        TChangeFlags flags;
        bool merged;
    };
    struct TPendingChanges {
        std::vector<TPendingChange> changes;
        std::unordered_map<TObjectID, size_t> slots;
    };

    static void QueueChange(TPendingChanges& pending, TChangeFlags flags, TObjectID itemID);
    void PostPending(TPendingChanges& pending, const std::string& messageType);

    std::string m_itemChangeMessage = "CHANGE";
    std::string m_listItemChangeMessage = "LIST_ITEMCHANGE";
    TPendingChanges m_pendingItemChanges;
    std::string m_listMetadataChangeMessage = "LIST_METADATACHANGE";
    TPendingChanges m_pendingMetadataChanges;
};

} // namespace kestrova
