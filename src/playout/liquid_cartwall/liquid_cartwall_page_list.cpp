/*
 * Holds the pages, checks the kind and version of a stored document, and sorts page changes into
 * two messages. A page's own change message comes in as an item change; ItemChanged lifts a rename
 * to a change of the list itself, while a new size or moved tiles remain item changes.
 */
#include "playout/liquid_cartwall/liquid_cartwall_page_list.h"

#include "core/format.h"
#include "core/translate.h"
#include "playout/liquid_cartwall/liquid_cartwall_page.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallPageList)

TLiquidCartwallPageList::TLiquidCartwallPageList(const TInstanceRef& iInstance)
    : TPersistentList(iInstance) {
    SetChangeMessage("PAGELIST_CHANGE");
    // Must match the change message that TLiquidCartwallPage sets in its constructor.
    SetItemChangeMessage("PAGE_CHANGE");
}

TRef<ILiquidCartwallPage> TLiquidCartwallPageList::GetPage(int32_t iIndex) {
    return Supports<ILiquidCartwallPage>(GetListItem(iIndex));
}

TRef<ILiquidCartwallPage> TLiquidCartwallPageList::AddPage(const std::string& iName) {
    TRef<ILiquidCartwallPage> page(New<TLiquidCartwallPage>(Instance()).get());
    // Named before Add, so the page enters the list with its name and the naming is not reported
    // as a rename.
    page->SetName(iName);
    Add(TItem(page.get()));
    return page;
}

TRef<ILiquidCartwallPage> TLiquidCartwallPageList::YieldPage() {
    // Held over both the count and the adding, so two callers at once cannot each add a first
    // page.
    TUpdateBracket bracket(this);
    if (GetCount() > 0)
        return GetPage(0);
    return AddPage(_("Page 1"));
}

void TLiquidCartwallPageList::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    TPersistentList::ItemChanged(flags, itemID);
    // Flags 5, a rename with changed tiles, pass the test; flags 6, size and tiles, do not.
    if ((flags & cdLCPName) != 0 && FindByID(itemID))
        AddChangeFlags(cdLCPName);
}

void TLiquidCartwallPageList::DoLoadFromXML(const XmlNode& iXML) {
    // Both checks come before the base reads any page. The version must match exactly.
    if (iXML.NodeName() != ClassXMLNodeName())
        throw EMessage(Format(_("Unexpected element %s"), iXML.NodeName()));
    if (const std::string version = iXML.GetAttribute("Version"); version != kVersion)
        throw EMessage(Format(_("Unsupported version %s"), version));
    TPersistentList::DoLoadFromXML(iXML);
}

XmlElement TLiquidCartwallPageList::DoSaveAsXML(const TRef<XmlDocument>& iDocument,
                                                const std::string& nodeName, bool iWithMetadata) {
    XmlElement element = TPersistentList::DoSaveAsXML(iDocument, nodeName, iWithMetadata);
    element.SetAttribute("Version", kVersion);
    return element;
}

std::string TLiquidCartwallPageList::GetItemClassFromXML(const XmlElement& iXML) {
    return iXML.NodeName() == TLiquidCartwallPage::kElementName ? TLiquidCartwallPage::kClassName
                                                                 : iXML.NodeName();
}

} // namespace kestrova
