#pragma once
// TLiquidCartwallItem: one tile of a free-layout cart wall page. It keeps its bounds in page
// units and a playlist item of its own; its element is "Item" (Left, Top, Width, Height) holding
// the playlist item as a playlist file writes it. It locks with the page that holds it.

#include "core/contracts/liquid_cartwall.h"
#include "playout/liquid_cartwall/liquid_cartwall_player.h"

namespace kestrova {

// A tile's bounds changed.
inline constexpr TChangeFlags cdLCIBounds = 1;
// A tile holds another playlist item.
inline constexpr TChangeFlags cdLCIPlaylistItem = 2;

class TLiquidCartwallItem : public TPersistentListItem, public virtual ILiquidCartwallItem {
    KESTROVA_CLASS(TLiquidCartwallItem)
public:
    static constexpr const char* kElementName = "Item";
    static constexpr int32_t kDefaultWidth = 200;
    static constexpr int32_t kDefaultHeight = 150;

    using TPersistentListItem::TPersistentListItem;

    int32_t GetLeft() override { return LockedGetInteger(m_left); }
    void SetLeft(int32_t iValue) override { LockedSetInteger(m_left, iValue, cdLCIBounds); }
    int32_t GetTop() override { return LockedGetInteger(m_top); }
    void SetTop(int32_t iValue) override { LockedSetInteger(m_top, iValue, cdLCIBounds); }
    int32_t GetWidth() override { return LockedGetInteger(m_width); }
    void SetWidth(int32_t iValue) override { LockedSetInteger(m_width, iValue, cdLCIBounds); }
    int32_t GetHeight() override { return LockedGetInteger(m_height); }
    void SetHeight(int32_t iValue) override { LockedSetInteger(m_height, iValue, cdLCIBounds); }
    TRef<IPlaylistItem> GetPlaylistItem() override { return LockedGet(m_playlistItem); }
    // The tile holds iItem itself; callers that must not share it pass a clone.
    void SetPlaylistItem(const TRef<IPlaylistItem>& iItem);
    // Made on first use; it lives as long as the tile or a caller holds it.
    TRef<ILiquidCartwallClickTarget> GetClickTarget() override;

    void BeforeDestruction() override;

protected:
    // A copy holds a clone of the source's playlist item.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // Raises for an element that holds no playlist item.
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    void StorePlaylistItem(const TRef<IPlaylistItem>& iItem);

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = kDefaultWidth;
    int32_t m_height = kDefaultHeight;
    TRef<IPlaylistItem> m_playlistItem;
    TRef<TLiquidCartwallPlayer> m_player;
};

} // namespace kestrova
