#pragma once
// TLiquidCartwallPage: one page (tab) of the free-layout cart wall: a name, a virtual size in
// page units and its tiles. Its element is "Page" (Name, Width, Height) holding one "Item" per
// tile. It posts "PAGE_CHANGE" after any change of itself, its list or its tiles.

#include "core/contracts/liquid_cartwall.h"
#include "playout/liquid_cartwall/liquid_cartwall_item_list.h"

namespace kestrova {

inline constexpr TChangeFlags cdLCPName = 1;  // renamed
inline constexpr TChangeFlags cdLCPSize = 2;  // another virtual size
inline constexpr TChangeFlags cdLCPItems = 4; // its tiles or their list changed

class TLiquidCartwallPage : public TPersistentListItem, public virtual ILiquidCartwallPage {
    KESTROVA_CLASS(TLiquidCartwallPage)
public:
    static constexpr const char* kElementName = "Page";
    static constexpr int32_t kDefaultSize = 1000;

    explicit TLiquidCartwallPage(const TInstanceRef& iInstance);

    std::string GetName() override { return LockedGetString(m_name); }
    void SetName(const std::string& iValue) override { LockedSetString(m_name, iValue, cdLCPName); }
    TRef<ILiquidCartwallItemList> GetItems() override;
    int32_t GetWidth() override { return LockedGetInteger(m_width); }
    void SetWidth(int32_t iValue) override;
    int32_t GetHeight() override { return LockedGetInteger(m_height); }
    void SetHeight(int32_t iValue) override;

    void BeforeDestruction() override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    // The list's change, under the shared lock.
    void ItemsChanged();

    std::string m_name;
    int32_t m_width = kDefaultSize;
    int32_t m_height = kDefaultSize;
    TRef<TLiquidCartwallItemList> m_items;
};

} // namespace kestrova
