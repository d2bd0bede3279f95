#pragma once
// TStreamPlaylistItem: a network stream played for the item's Duration, with fades and cue
// points like a file. Its URL may hold variables, expanded when the stream is opened.

#include "playlist/url_playlist_item.h"

namespace kestrova {

class TStreamPlaylistItem : public TURLPlaylistItem, public virtual IStreamPlaylistItem {
    KESTROVA_CLASS(TStreamPlaylistItem)
public:
    using TURLPlaylistItem::TURLPlaylistItem;
    static std::string GetClassID() { return "Stream"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;
    TPlaylistItemCapabilities GetCapabilities() override;
    int32_t GetTimeout() override { return LockedGetInteger(m_timeout); }
    void SetTimeout(int32_t iValue) override { LockedSetInteger(m_timeout, iValue, cdAll); }
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // Timeout is 0 unless the element holds one.
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    int32_t m_timeout = 0; // seconds; 0: not set
};

} // namespace kestrova
