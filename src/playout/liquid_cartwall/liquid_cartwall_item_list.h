#pragma once
// TLiquidCartwallItemList: the tiles of one free-layout page. It locks with its page and tells
// the page of every change of its own or of a tile, so that the page posts "PAGE_CHANGE".

#include "core/contracts/liquid_cartwall.h"

#include <functional>

namespace kestrova {

class TLiquidCartwallItemList : public TPersistentList, public virtual ILiquidCartwallItemList {
    KESTROVA_CLASS(TLiquidCartwallItemList)
public:
    using TPersistentList::TPersistentList;

    TRef<ILiquidCartwallItem> GetItem(int32_t iIndex) override;
    TRef<ILiquidCartwallItem> AddItemFor(const TRef<IPlaylistItem>& iItem) override;

    // Runs under the list's (the page's) lock after every change; the page sets it.
    void SetOnChange(std::function<void()> iValue) { m_onChange = std::move(iValue); }

    std::string ClassXMLNodeName() const override { return "Page"; }
    TGUID ClassGUID() const override { return ILiquidCartwallItemList::IID; }
    TGUID ClassItemGUID() const override { return ILiquidCartwallItem::IID; }

    // A change of any tile is a change of the list.
    void ItemChanged(TChangeFlags flags, TObjectID itemID) override;

protected:
    void NotifyChange() override;
    // Copies lock with this list too.
    void DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) override;
    // Elements are named after what they hold: "Item" is a tile.
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    // The factory's tile class, locking with the list.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;

private:
    std::function<void()> m_onChange;
};

} // namespace kestrova
