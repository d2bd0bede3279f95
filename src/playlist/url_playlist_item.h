#pragma once
// TURLPlaylistItem: a cueable item that plays the audio at a URL for its Duration. The base of
// the stream item; not a kind of its own in the factory.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/cueable_playlist_item.h"

namespace kestrova {

class TURLPlaylistItem : public TCueablePlaylistItem, public virtual IURLPlaylistItem {
    KESTROVA_CLASS(TURLPlaylistItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "Stream"; }
    static std::string GetClassDescription();

    std::string GetURL() override { return LockedGetString(m_url); }
    // Player threads read the URL while views change it: stored under the lock, and a new
    // value is reported like every other change of the item.
    void SetURL(const std::string& iValue) override { LockedSetString(m_url, iValue, cdAll); }
    std::string GetSummary() override { return GetURL(); }
    // The device's network stream, ended after Duration by a slave source.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // A missing "URL" keeps the current one.
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

    // The device's source for iURL, wrapped to end after the item's Duration.
    TRef<IAudioSource> BuildFiniteSource(const TRef<IPlaybackDevice>& iDevice,
                                         const std::string& iURL, int32_t iTimeout);

private:
    std::string m_url;
};

} // namespace kestrova
