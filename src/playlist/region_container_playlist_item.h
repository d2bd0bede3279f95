#pragma once
// TRegionContainerPlaylistItem: one playlist entry that holds, for each region 1 to 255, the
// items that region airs in this slot. All regions start together; the item lasts as long as
// its longest region. The item and its region playlists share one lock.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/aggregated_playlist_item.h"
#include "playlist/region_content_playlist.h"

#include <array>

namespace kestrova {

class TRegionContainerPlaylistItem : public TAggregatedPlaylistItem,
                                     public virtual IRegionContainerPlaylistItem {
    KESTROVA_CLASS(TRegionContainerPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    using TAggregatedPlaylistItem::TAggregatedPlaylistItem;
    static std::string GetClassID() { return "RegionContainer"; }
    static std::string GetClassDescription();

    static constexpr TChangeFlags kAutoFillChanged = 0x40000;

    void BeforeDestruction() override;

    // Region 0 raises ERangeError: the common programme has no slot here.
    bool HasContent(TRegion iRegion) override;
    // Made empty when missing.
    TRef<IPlaylist> GetContent(TRegion iRegion) override;
    TAutoFillMethod GetAutoFillMethod() override { return LockedGet(m_autoFillMethod); }
    void SetAutoFillMethod(TAutoFillMethod iValue) override;
    // The regions the contents play in, each content with its own region as default.
    TRegions GetRegions(TRegion iDefault) override;
    TRef<IMultiPlaylist> CreateAggregatedItems() override;

protected:
    void HandleMessage(const TMessageRef& iMessage) override;
    // Duration and Start Next from the longest region after a change of a content.
    void IncUpdateState() override;
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // The value tree keeps the current AutoFillMethod, which it does not carry.
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    // Only the unfiltered value tree carries "Content".
    TRef<IPersistentObject> DoSave() override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;

private:
    static constexpr int kRegionCount = 255;
    TRef<TRegionContentPlaylist>& Slot(TRegion iRegion);
    // Content of a region that exists and holds an item; none otherwise. Under the lock.
    TRef<TRegionContentPlaylist> FilledContent(int iRegion) const;
    void ClearRegion(int iRegion);
    void ClearAllRegions();

    std::array<TRef<TRegionContentPlaylist>, kRegionCount> m_content; // regions 1 to 255
    TAutoFillMethod m_autoFillMethod = afmNone;
};

} // namespace kestrova
