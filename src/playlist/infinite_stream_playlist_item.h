#pragma once
// TInfiniteStreamPlaylistItem: a network stream played until the player stops it. It has no
// cue points and no end of its own.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/playable_playlist_item.h"

namespace kestrova {

class TInfiniteStreamPlaylistItem : public TPlayablePlaylistItem,
                                    public virtual IStreamPlaylistItem {
    KESTROVA_CLASS(TInfiniteStreamPlaylistItem)
public:
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
    static std::string GetClassID() { return "InfiniteStream"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    std::string GetURL() override { return LockedGetString(m_url); }
    void SetURL(const std::string& iValue) override { LockedSetString(m_url, iValue, cdAll); }
    int32_t GetTimeout() override { return LockedGetInteger(m_timeout); }
    void SetTimeout(int32_t iValue) override { LockedSetInteger(m_timeout, iValue, cdAll); }
    // The device's network stream itself, without end.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // URL and Timeout are empty unless the element holds them.
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    std::string m_url;
    int32_t m_timeout = 0; // seconds; 0: not set
};

} // namespace kestrova
