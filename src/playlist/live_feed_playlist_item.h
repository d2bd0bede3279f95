#pragma once
// Live feed items relay a sound card input on air: started, they play what arrives at a record
// device through the player's output, optionally delayed. The finite kind is cued like a file
// of its Duration; the infinite kind plays until the player stops.

#include "playlist/cueable_playlist_item.h"

namespace kestrova {

class ILiveFeedPlaylistItem : public virtual IPlaylistItem {
public:
    KESTROVA_INTERFACE("{F60108C3-8935-49CF-B406-F71A5DD7C970}");
    // The ID of the record device to relay; empty: not set.
    virtual std::string GetRecordDevice() = 0;
    virtual void SetRecordDevice(const std::string& iValue) = 0;
    // Seconds the relayed audio is delayed; 0: none.
    virtual TTimeValue GetDelay() = 0;
    virtual void SetDelay(TTimeValue iValue) = 0;
};

// The two marks tell the kinds apart; they add no operations.
class IFiniteLiveFeedPlaylistItem : public virtual ILiveFeedPlaylistItem {
public:
    KESTROVA_INTERFACE("{C5E89B38-42FD-477D-9ADD-07872F9155C8}");
};

class IInfiniteLiveFeedPlaylistItem : public virtual ILiveFeedPlaylistItem {
public:
    KESTROVA_INTERFACE("{F5C1F595-11FD-4281-A6F1-260561AB025D}");
};

// What both kinds keep and how they store it. The item's lock guards it.
struct TLiveFeedSettings {
    std::string RecordDevice;
    TTimeValue Delay = 0;

    // "RecordDevice" always; "RecordDelay" when Delay is not 0 (a negative one too).
    void SaveToXML(const TInstanceRef& iInstance, const XmlElement& ioElement) const;
    // RecordDevice is empty unless the element names one; without "RecordDelay" Delay stays.
    void LoadFromXML(const TInstanceRef& iInstance, const XmlNode& iXML);
    // "RecordDelay" only when Delay is above 0.
    void Save(const TRef<IPersistentObject>& ioTree) const;
    void Load(const TRef<IPersistentObject>& iTree);
    // The source relaying the record device for iItem on iDevice. Raises Exception when the
    // device is not set or not among the instance's record devices.
    TRef<IAudioSource> BuildSource(const TInstanceRef& iInstance,
                                   const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaylistItem>& iItem) const;
};

class TFiniteLiveFeedPlaylistItem : public TCueablePlaylistItem,
                                    public virtual IFiniteLiveFeedPlaylistItem {
    KESTROVA_CLASS(TFiniteLiveFeedPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "LiveFeed"; }
    static std::string GetClassDescription();

    std::string GetRecordDevice() override { return LockedGetString(m_settings.RecordDevice); }
    void SetRecordDevice(const std::string& iValue) override {
        LockedSetString(m_settings.RecordDevice, iValue, cdAll);
    }
    TTimeValue GetDelay() override { return LockedGetDouble(m_settings.Delay); }
    void SetDelay(TTimeValue iValue) override { LockedSetDouble(m_settings.Delay, iValue, cdAll); }
    // The relay, ended after the item's Duration by a slave source.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    TLiveFeedSettings m_settings;
};

class TInfiniteLiveFeedPlaylistItem : public TPlayablePlaylistItem,
                                      public virtual IInfiniteLiveFeedPlaylistItem {
    KESTROVA_CLASS(TInfiniteLiveFeedPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
    static std::string GetClassID() { return "InfiniteLiveFeed"; }
    static std::string GetClassDescription();

    std::string GetRecordDevice() override { return LockedGetString(m_settings.RecordDevice); }
    void SetRecordDevice(const std::string& iValue) override {
        LockedSetString(m_settings.RecordDevice, iValue, cdAll);
    }
    TTimeValue GetDelay() override { return LockedGetDouble(m_settings.Delay); }
    void SetDelay(TTimeValue iValue) override { LockedSetDouble(m_settings.Delay, iValue, cdAll); }
    // The record device's source itself, without end.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    TLiveFeedSettings m_settings;
};

} // namespace kestrova
