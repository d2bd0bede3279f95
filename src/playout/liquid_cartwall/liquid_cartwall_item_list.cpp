/*
 * Makes tiles that lock with the list, whether they are added, copied or read from XML, and passes
 * changes of tiles on. A tile's change comes in through ItemChanged, becomes change flags of the
 * list, and NotifyChange then calls the callback set by the owner.
 */
#include "playout/liquid_cartwall/liquid_cartwall_item_list.h"

#include "core/exceptions.h"
#include "core/translate.h"
#include "playout/liquid_cartwall/liquid_cartwall_item.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallItemList)

TRef<ILiquidCartwallItem> TLiquidCartwallItemList::GetItem(int32_t iIndex) {
    return Supports<ILiquidCartwallItem>(GetListItem(iIndex));
}

TRef<ILiquidCartwallItem> TLiquidCartwallItemList::AddItemFor(const TRef<IPlaylistItem>& iItem) {
    if (!iItem)
        throw EMessage(_("No playlist item"));
    auto tile = NewWithSharedLock<TLiquidCartwallItem>(TRef<IMutex>(Mutex()), Instance());
    // Filled before Add, so the list never shows this tile without its item. The clone keeps the
    // tile apart from the caller's item.
    tile->SetPlaylistItem(Supports<IPlaylistItem>(iItem->Clone()));
    Add(TItem(static_cast<ILiquidCartwallItem*>(tile.get())));
    return TRef<ILiquidCartwallItem>(tile.get());
}

void TLiquidCartwallItemList::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    TPersistentList::ItemChanged(flags, itemID);
    // A tile no longer in the list adds nothing here. Adding cdLCIBounds keeps the result nonzero,
    // which NotifyChange tests for: 2 becomes 3, and 0 becomes 1.
    if (FindByID(itemID))
        AddChangeFlags(flags | cdLCIBounds);
}

void TLiquidCartwallItemList::NotifyChange() {
    // Read before the base runs, so the answer does not depend on what the base leaves of the
    // flags.
    const bool changed = ChangeFlags() != 0;
    TPersistentList::NotifyChange();
    if (changed && m_onChange)
        m_onChange();
}

void TLiquidCartwallItemList::DoCopy(const TRef<IPersistentList>& iValue, bool) {
    TReadBracket<IPersistentList> source(iValue.get());
    Clear();
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i) {
        auto tile = NewWithSharedLock<TLiquidCartwallItem>(TRef<IMutex>(Mutex()), Instance());
        tile->Assign(iValue->GetPersistentListItem(i));
        Add(TItem(static_cast<ILiquidCartwallItem*>(tile.get())));
    }
}

// Any other element name is passed on unchanged as the class name to look up.
std::string TLiquidCartwallItemList::GetItemClassFromXML(const XmlElement& iXML) {
    return iXML.NodeName() == TLiquidCartwallItem::kElementName ? TLiquidCartwallItem::kClassName
                                                                 : iXML.NodeName();
}

TRef<IPersistentListItem> TLiquidCartwallItemList::CreateItemOfClass(
    const TFactoryClassList& classes, const std::string& classID) {
    TRef<IPersistentListItem> item = TPersistentList::CreateItemOfClass(classes, classID);
    if (item)
        item->SetSharedLock(TRef<IMutex>(Mutex()));
    return item;
}

} // namespace kestrova
