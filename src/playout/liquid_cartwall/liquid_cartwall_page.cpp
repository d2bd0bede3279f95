/*
 * Joins a page's name and size with its list of tiles, which shares the page's lock. A change in
 * the list calls back into ItemsChanged and so becomes a change of the page. In XML the page and
 * its list are one element: the list writes and reads the tiles, the page its own attributes.
 */
#include "playout/liquid_cartwall/liquid_cartwall_page.h"

#include "core/number_text.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallPage)

namespace {

// A missing attribute gives kDefaultSize, while a present one is raised to at least 1: "0" gives 1
// and "640" gives 640.
int32_t LiquidPageSize(const XmlNode& iXML, const char* name) {
    if (!iXML.HasAttribute(name))
        return TLiquidCartwallPage::kDefaultSize;
    return std::max(StrToInt(iXML.GetAttribute(name)), 1);
}

} // namespace

TLiquidCartwallPage::TLiquidCartwallPage(const TInstanceRef& iInstance)
    : TPersistentListItem(iInstance) {
    SetChangeMessage("PAGE_CHANGE");
    m_items = NewWithSharedLock<TLiquidCartwallItemList>(TRef<IMutex>(Mutex()), iInstance);
    m_items->SetOnChange([this] { ItemsChanged(); });
}

void TLiquidCartwallPage::BeforeDestruction() {
    {
        TUpdateBracket bracket(this);
        // The callback holds a bare pointer to the page, and a caller of GetItems may keep the
        // list longer than the page lives.
        m_items->SetOnChange(nullptr);
    }
    TPersistentListItem::BeforeDestruction();
}

TRef<ILiquidCartwallItemList> TLiquidCartwallPage::GetItems() {
    return TRef<ILiquidCartwallItemList>(m_items.get());
}

void TLiquidCartwallPage::ItemsChanged() {
    TUpdateBracket bracket(this);
    AddChangeFlags(cdLCPItems);
}

// A virtual size below 1 would divide by zero when tiles are laid out.
void TLiquidCartwallPage::SetWidth(int32_t iValue) {
    LockedSetInteger(m_width, std::max(iValue, 1), cdLCPSize);
}

void TLiquidCartwallPage::SetHeight(int32_t iValue) {
    LockedSetInteger(m_height, std::max(iValue, 1), cdLCPSize);
}

void TLiquidCartwallPage::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    auto source = Supports<ILiquidCartwallPage>(iItem);
    if (!source)
        return;
    m_name = source->GetName();
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    // The list makes tiles of its own from the source's, so the two pages share none.
    m_items->Copy(TRef<IPersistentList>(source->GetItems().get()), false);
}

void TLiquidCartwallPage::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    m_name = iXML.GetAttribute("Name");
    m_width = LiquidPageSize(iXML, "Width");
    m_height = LiquidPageSize(iXML, "Height");
    m_items->LoadFromXML(iXML);
}

XmlElement TLiquidCartwallPage::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    // The list makes the element under the page's name, and the page then adds its attributes to
    // it.
    XmlElement element = m_items->SaveAsXMLRenamed(iDocument, kElementName, false);
    element.SetAttribute("Name", m_name);
    element.SetAttribute("Width", std::to_string(m_width));
    element.SetAttribute("Height", std::to_string(m_height));
    return element;
}

} // namespace kestrova
