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

// What both kinds add to the item they build on (TBase): the settings, their accessors and
// their place in copies and stored forms, after the base's own.
template <class TBase, class IKind> class TLiveFeedItem : public TBase, public virtual IKind {
public:
    using TBase::TBase;

    std::string GetRecordDevice() override { return this->LockedGetString(m_settings.RecordDevice); }
    void SetRecordDevice(const std::string& iValue) override {
        this->LockedSetString(m_settings.RecordDevice, iValue, cdAll);
    }
    TTimeValue GetDelay() override { return this->LockedGetDouble(m_settings.Delay); }
    void SetDelay(TTimeValue iValue) override {
        this->LockedSetDouble(m_settings.Delay, iValue, cdAll);
    }

protected:
    // Settings come only from an item of the same kind.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        TBase::DoAssign(iItem);
        if (auto source = Supports<IKind>(iItem)) {
            m_settings.RecordDevice = source->GetRecordDevice();
            m_settings.Delay = source->GetDelay();
        }
    }
    void DoLoadFromXML(const XmlNode& iXML) override {
        TBase::DoLoadFromXML(iXML);
        m_settings.LoadFromXML(this->Instance(), iXML);
    }
    void DoLoad(const TRef<IPersistentObject>& iSource) override {
        TBase::DoLoad(iSource);
        m_settings.Load(iSource);
    }
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override {
        XmlElement element = TBase::DoSaveAsFilteredXML(iDocument, iFilter);
        m_settings.SaveToXML(this->Instance(), element);
        return element;
    }
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override {
        TRef<IPersistentObject> result = TBase::DoSaveFiltered(iFilter);
        m_settings.Save(result);
        return result;
    }

    TLiveFeedSettings m_settings;
};

class TFiniteLiveFeedPlaylistItem
    : public TLiveFeedItem<TCueablePlaylistItem, IFiniteLiveFeedPlaylistItem> {
    KESTROVA_CLASS(TFiniteLiveFeedPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    using TLiveFeedItem::TLiveFeedItem;
    static std::string GetClassID() { return "LiveFeed"; }
    static std::string GetClassDescription();

    // The relay, ended after the item's Duration by a slave source.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
};

class TInfiniteLiveFeedPlaylistItem
    : public TLiveFeedItem<TPlayablePlaylistItem, IInfiniteLiveFeedPlaylistItem> {
    KESTROVA_CLASS(TInfiniteLiveFeedPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    using TLiveFeedItem::TLiveFeedItem;
    static std::string GetClassID() { return "InfiniteLiveFeed"; }
    static std::string GetClassDescription();

    // The record device's source itself, without end.
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
};

} // namespace kestrova
