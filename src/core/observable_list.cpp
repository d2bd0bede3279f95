#include "core/observable_list.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TObservableList)

TObservableList::TObservableList(const TInstanceRef& iInstance) : TBaseList(iInstance) {}

int32_t TObservableList::IndexOfID(TObjectID iID) {
    TReadBracket lock(this);
    if (!ContainsItemID(iID))
        return -1;
    for (int32_t i = 0; i < Count(); ++i) {
        auto observable = Supports<IObservable>(ItemAt(i));
        if (observable && observable->GetObjectID() == iID)
            return i;
    }
    return -1;
}

TRef<IObservable> TObservableList::FindByID(TObjectID iID) {
    TReadBracket lock(this);
    int32_t index = IndexOfID(iID);
    return index < 0 ? nullptr : Supports<IObservable>(ItemAt(index));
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
    TChangeFlags flags = iMessage->GetDataCount() > 0 ? iMessage->GetData(0).AsLongWord() : 0;
    ItemChanged(flags, iMessage->GetSender());
}

void TObservableList::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    if (!ContainsItemID(itemID))
        return;
    QueueChange(m_pendingItemChanges, m_listItemChangeMessage, flags, itemID);
}

void TObservableList::MetadataChanged(TChangeFlags flags, TObjectID metadataID) {
    TUpdateBracket bracket(this);
    TObjectID itemID = 0;
    if (FindItemIDOfMetadata(metadataID, itemID))
        QueueChange(m_pendingMetadataChanges, m_listMetadataChangeMessage, flags, itemID);
}

void TObservableList::QueueChange(TPendingChanges& pending, const std::string& messageType,
                                  TChangeFlags flags, TObjectID itemID) {
    TChangeFlags oldFlags = 0;
    auto slot = pending.slots.find(itemID);
    if (slot != pending.slots.end()) {
        TMessageRef& old = pending.messages[slot->second];
        oldFlags = old->GetData(1).AsLongWord();
        old = nullptr;
    }
    pending.slots[itemID] = pending.messages.size();
    pending.messages.push_back(
        NewMessage(messageType, GetObjectID(),
                   {TVariant(static_cast<int64_t>(itemID)), TVariant(flags | oldFlags)}));
}

void TObservableList::CollectChanges(bool& ioChanged) {
    TBaseList::CollectChanges(ioChanged);
    if (!m_pendingItemChanges.messages.empty())
        ioChanged = true;
}

void TObservableList::NotifyChange() {
    TBaseList::NotifyChange();
    PostPending(m_pendingItemChanges);
    PostPending(m_pendingMetadataChanges);
}

void TObservableList::PostPending(TPendingChanges& pending) {
    std::vector<TMessageRef> messages;
    messages.swap(pending.messages);
    pending.slots.clear();
    for (const auto& message : messages)
        if (message)
            PostToObservers(message);
}

} // namespace kestrova
