/*
 * Holds a tile's bounds and playlist item, and makes the tile's player when a click target is
 * first asked for. Setting, copying and loading an item all end in StorePlaylistItem, which keeps
 * an existing player in step with the tile. The change flags raised under an update bracket tell
 * the holder what changed.
 */
#include "playout/liquid_cartwall/liquid_cartwall_item.h"

#include "core/contracts/factory.h"
#include "core/number_text.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallItem)

namespace {

int32_t LiquidTileAttribute(const XmlNode& iXML, const char* name, int32_t fallback) {
    return iXML.HasAttribute(name) ? StrToInt(iXML.GetAttribute(name)) : fallback;
}

} // namespace

void TLiquidCartwallItem::BeforeDestruction() {
    TRef<TLiquidCartwallPlayer> player;
    {
        TUpdateBracket bracket(this);
        player = std::move(m_player);
    }
    player = nullptr; // outside the lock: a player that goes frees its queue
    TPersistentListItem::BeforeDestruction();
}

// Under the bracket.
void TLiquidCartwallItem::StorePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    // Compared by identity, not content: a clone of the present item counts as another item and
    // raises the flag.
    if (m_playlistItem.get() == iItem.get())
        return;
    m_playlistItem = iItem;
    // Without a player nothing is lost, since GetClickTarget hands the current item to the player
    // it makes.
    if (m_player)
        m_player->SetItem(iItem);
    AddChangeFlags(cdLCIPlaylistItem);
}

void TLiquidCartwallItem::SetPlaylistItem(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    StorePlaylistItem(iItem);
}

TRef<ILiquidCartwallClickTarget> TLiquidCartwallItem::GetClickTarget() {
    // Test and creation share one bracket, so two callers at once get the same player.
    TUpdateBracket bracket(this);
    if (!m_player) {
        m_player = New<TLiquidCartwallPlayer>(Instance());
        m_player->SetItem(m_playlistItem);
    }
    return TRef<ILiquidCartwallClickTarget>(m_player.get());
}

void TLiquidCartwallItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    auto source = Supports<ILiquidCartwallItem>(iItem);
    if (!source)
        return;
    m_left = source->GetLeft();
    m_top = source->GetTop();
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    TRef<IPlaylistItem> item = source->GetPlaylistItem();
    // A source tile without an item clears this one's.
    StorePlaylistItem(item ? Supports<IPlaylistItem>(item->Clone()) : nullptr);
}

void TLiquidCartwallItem::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    m_left = LiquidTileAttribute(iXML, "Left", 0);
    m_top = LiquidTileAttribute(iXML, "Top", 0);
    m_width = LiquidTileAttribute(iXML, "Width", kDefaultWidth);
    m_height = LiquidTileAttribute(iXML, "Height", kDefaultHeight);
    // The first child element is taken as the playlist item and the loop ends there; later
    // children are ignored. The throw below is reached when there is no child at all.
    for (const XmlElement& child : iXML.ChildElements()) {
        StorePlaylistItem(Instance()->GetFactory()->CreatePlaylistItemFromXML(child));
        return;
    }
    throw EMessage(_("A tile holds no playlist item"));
}

XmlElement TLiquidCartwallItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement(kElementName);
    element.SetAttribute("Left", std::to_string(m_left));
    element.SetAttribute("Top", std::to_string(m_top));
    element.SetAttribute("Width", std::to_string(m_width));
    element.SetAttribute("Height", std::to_string(m_height));
    if (m_playlistItem)
        element.AppendChild(m_playlistItem->SaveAsXML(iDocument));
    return element;
}

} // namespace kestrova
