#pragma once
// TLiquidCartwallPageList: the pages of the free-layout cart wall, stored as "LiquidCartwall"
// (Version "1") with one "Page" element per page. It posts "PAGELIST_CHANGE" when a page was
// added, removed, moved or renamed, and "LIST_ITEMCHANGE" for every change of a page.

#include "core/contracts/liquid_cartwall.h"

namespace kestrova {

class TLiquidCartwallPageList : public TPersistentList, public virtual ILiquidCartwallPageList {
    KESTROVA_CLASS(TLiquidCartwallPageList)
public:
    static constexpr const char* kVersion = "1";

    explicit TLiquidCartwallPageList(const TInstanceRef& iInstance);

    TRef<ILiquidCartwallPage> GetPage(int32_t iIndex) override;
    TRef<ILiquidCartwallPage> AddPage(const std::string& iName) override;
    TRef<ILiquidCartwallPage> YieldPage() override;

    std::string ClassXMLNodeName() const override { return "LiquidCartwall"; }
    TGUID ClassGUID() const override { return ILiquidCartwallPageList::IID; }
    TGUID ClassItemGUID() const override { return ILiquidCartwallPage::IID; }

    // A renamed page changes the list as the tabs show it.
    void ItemChanged(TChangeFlags flags, TObjectID itemID) override;

protected:
    // Raises for a document of another kind or a later version.
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument, const std::string& nodeName,
                           bool iWithMetadata) override;
    std::string GetItemClassFromXML(const XmlElement& iXML) override;
};

} // namespace kestrova
