#pragma once
// TContainerPlaylistItem: one playlist entry that plays an inner playlist from start to end.
// Its duration and Start Next follow the inner playlist, and its cue data are the inner
// entries. The item and its inner playlist share one lock.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/aggregated_playlist_item.h"
#include "playlist/container_playlist.h"

namespace kestrova {

class TContainerPlaylistItem : public TAggregatedPlaylistItem,
                               public virtual IContainerPlaylistItem {
    KESTROVA_CLASS(TContainerPlaylistItem)
public:
    explicit TContainerPlaylistItem(const TInstanceRef& iInstance);
    static std::string GetClassID() { return "Container"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    void BeforeDestruction() override;

    TRef<IPlaylist> GetPlaylist() override;
    TTimeValue GetInnerFadeDuration() override { return LockedGetDouble(m_innerFadeDuration); }
    void SetInnerFadeDuration(TTimeValue iValue) override {
        LockedSetDouble(m_innerFadeDuration, iValue, cdAll);
    }
    // The cue data are made from the inner entries, so they are not stored.
    TPlaylistItemCapabilities GetCapabilities() override;
    TRegions GetRegions(TRegion iDefault) override;
    TRef<IMultiPlaylist> CreateAggregatedItems() override;

protected:
    void HandleMessage(const TMessageRef& iMessage) override;
    // Duration and Start Next from the inner playlist after a change of it.
    void IncUpdateState() override;
    // Copies the inner playlist with its metadata, the fade and the inner fade duration.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    TRef<TContainerPlaylist> m_playlist;
    TTimeValue m_innerFadeDuration = 2.0;
};

} // namespace kestrova
