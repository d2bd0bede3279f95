#pragma once
// TPlaylistItem: the base of every playlist entry. It holds what every item has and stores it in
// the item's XML element and its value tree; what only playable or cueable kinds can do raises
// here. Every change ends in one "PLAYLISTITEM_CHANGE" per bracket to the item's observers.
// The stored forms are in playlist_item_xml.cpp and playlist_item_tree.cpp.

#include "core/contracts/playlist_item.h"
#include "core/strings_adapter.h"
#include "core/user_data_string_list.h"
#include "playlist/envelope.h"
#include "playlist/internal/made_on_first_use.h"
#include "playlist/playlist_item_icon_data.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova {

class TPlaylistItem : public TPersistentListItem, public virtual IPlaylistItem {
    KESTROVA_CLASS(TPlaylistItem)
    KESTROVA_PROPERTIES()
public:
    // Change flags of an item.
    static constexpr TChangeFlags kDurationChanged = 0x1;
    static constexpr TChangeFlags kDataChanged = 0x8;
    static constexpr TChangeFlags kCommentChanged = 0x400;
    static constexpr TChangeFlags kColorChanged = 0x1000;
    static constexpr TChangeFlags kMetadataChanged = 0x8000; // the item's tags or metadata
    static constexpr TChangeFlags kIconChanged = 0x10000;
    static constexpr TChangeFlags kEnvelopeChanged = 0x20000;

    explicit TPlaylistItem(const TInstanceRef& iInstance);

    static std::string GetClassTypeDescription();

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // Copies through the source's getters without locking it; the caller keeps it stable.
    void Assign(const TRef<IPersistentListItem>& iItem) override;
    // The value tree is written by DoSaveFiltered, which stores the properties itself.
    bool StorePublishedProperties() const override { return false; }

    // IPlaylistItem
    TRef<IStrings> GetArtists() override { return m_artists; }
    std::string GetArtistsString() override;
    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(S iValue) override { LockedSetString(m_title, iValue, kDataChanged); }
    std::string GetComment() override { return LockedGetString(m_comment); }
    void SetComment(S iValue) override { LockedSetString(m_comment, iValue, kCommentChanged); }
    TPlaylistItemType GetItemType() override { return LockedGet(m_itemType); }
    void SetItemType(TPlaylistItemType iValue) override {
        LockedSet(m_itemType, iValue, kDataChanged);
    }
    TTimeValue GetDuration() override { return LockedGetDouble(m_duration); }
    void SetDuration(TTimeValue iValue) override {
        LockedSetDouble(m_duration, iValue, kDurationChanged);
    }
    TTimeValue GetEffectivePlaybackDuration() override { return GetDuration(); }
    TTimeValue GetEffectivePlaybackEnd() override { return GetDuration(); }
    TTimeValue GetEffectiveDisplayDuration() override { return GetDuration(); }
    TTimeValue GetEffectiveDisplayEnd() override { return GetDuration(); }
    TTimeValue GetHearableDuration() override { return GetDuration(); }
    std::string GetEndType() override { return LockedGetString(m_endType); }
    void SetEndType(S iValue) override { LockedSetString(m_endType, iValue, kDataChanged); }
    TColor GetColor() override { return LockedGet(m_color); }
    void SetColor(TColor iValue) override { LockedSet(m_color, iValue, kColorChanged); }
    bool GetColored() override { return LockedGetBoolean(m_colored); }
    void SetColored(bool iValue) override { LockedSetBoolean(m_colored, iValue, kColorChanged); }
    std::string GetDatabase() override { return LockedGetString(m_database); }
    void SetDatabase(S iValue) override { LockedSetString(m_database, iValue, kDataChanged); }
    std::string GetDatabaseID() override { return LockedGetString(m_databaseID); }
    void SetDatabaseID(S iValue) override { LockedSetString(m_databaseID, iValue, kDataChanged); }
    std::string GetPersistentDatabaseID() override {
        return LockedGetString(m_persistentDatabaseID);
    }
    void SetPersistentDatabaseID(S iValue) override {
        LockedSetString(m_persistentDatabaseID, iValue, kDataChanged);
    }
    std::string GetExternalID() override { return LockedGetString(m_externalID); }
    void SetExternalID(S iValue) override { LockedSetString(m_externalID, iValue, kDataChanged); }
    TRef<IStrings> GetAttributes() override { return m_attributes; }
    TPlaylistItemCapabilities GetCapabilities() override { return {}; }
    TPlaylistItemOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TPlaylistItemOptions iValue) override {
        LockedSet(m_options, iValue, kDataChanged);
    }
    TTiming GetTiming() override { return LockedGet(m_timing); }
    void SetTiming(TTiming iValue) override { LockedSet(m_timing, iValue, kDataChanged); }
    TDateTime GetFixTime() override { return LockedGetDateTime(m_fixTime); }
    void SetFixTime(TDateTime iValue) override { LockedSetDateTime(m_fixTime, iValue, cdAll); }
    std::string GetFilteredXML(TPlaylistItemDataFilter iFilter) override;
    XmlElement SaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                 TPlaylistItemDataFilter iFilter) override;
    bool ErrorCheck() override { return true; }
    TRef<IEnvelope> GetVolumeEnvelope() override;
    std::string GetIconFilename() override { return LockedGetString(m_iconFilename); }
    void SetIconFilename(S iValue) override {
        LockedSetString(m_iconFilename, iValue, kIconChanged);
    }
    TRef<IInlineData> GetIconData() override;
    std::string GetSummary() override;
    bool IsPlayable() override { return GetCapabilities().Contains(picPlayable); }
    bool IsCueable() override { return GetCapabilities().Contains(picCueable); }
    bool IsFile() override;
    TRef<IFilePlaylistItem> AsFile() override;
    TRegions GetRegions(TRegion iDefault) override { return {}; }
    TRef<IActionList> GetStartActions() override { return TRef<IActionList>(StartActions()); }
    TRef<IActionList> GetStopActions() override { return TRef<IActionList>(StopActions()); }
    TTimeValue GetFadeDuration() override;
    void SetFadeDuration(TTimeValue iValue) override;
    float GetAmplification() override;
    void SetAmplification(float iValue) override;
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    TTimeValue GetCuePosition(TCuePositionType iType) override;
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) override;
    TRef<ICueData> GetCueData() override;
    float GetPitch() override;
    void SetPitch(float iValue) override;
    float GetTempo() override;
    void SetTempo(float iValue) override;
    void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) override;
    TTimeValue GetFadeEnd() override;
    TRef<IMultiPlaylist> GetChildElements() override;
    void AutoSearchPosition(TCuePositionType iType) override;

    // The icon data reports its change; it holds the lock the two share.
    void IconDataChanged();

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override {
        return DoSaveAsFilteredXML(iDocument, {});
    }
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> DoSave() override { return DoSaveFiltered({}); }

    // Subclasses call these first and then add their own elements and keys.
    virtual XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                           TPlaylistItemDataFilter iFilter);
    virtual TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter);

    // The plain texts of what the kind of item cannot do.
    [[noreturn]] static void RaiseNotPlayable();
    [[noreturn]] static void RaiseNotCueable();

private:
    void ReadOptionsFromXML(const XmlElement& iXML);
    // The envelope reports every change as a message that arrives later. Where the item changes
    // its envelope itself (loading, assigning) it reports that change at once, and notes the
    // envelope's state: the messages that follow then report nothing twice. A list of thousands
    // would otherwise hear each item again, and recalculate its times for each, after a load.
    void NoteEnvelopeState();
    // Only what the item hands out can change its envelope behind its back: the item observes
    // its envelope from the first hand-out on. Until then the envelope posts nothing and the item
    // needs no handle at the dispatcher (a loaded list of thousands makes none).
    void ObserveEnvelope();
    void ReadPictureFromXML(const XmlElement& iXML);
    // The parts made on first use (see the members).
    IActionList* StartActions();
    IActionList* StopActions();
    TPlaylistItemIconData* IconData();
    // Empties what was made; what was not is empty.
    void ClearMadeParts();

    // The two lists raise kDataChanged through their change events; the adapters share the lock
    // and the lists, so an adapter kept after the item is gone still works on a whole list.
    std::shared_ptr<TStringListEx> m_artistsList = std::make_shared<TStringListEx>();
    TRef<IStrings> m_artists;
    std::string m_title;
    TPlaylistItemType m_itemType = pitUnknown;
    TTimeValue m_duration = 0;
    TColor m_color = 0;
    bool m_colored = false;
    std::string m_endType;
    std::string m_database;
    std::string m_databaseID;
    std::string m_persistentDatabaseID;
    std::string m_externalID;
    std::string m_comment;
    std::shared_ptr<TUserDataStringList> m_attributesList = std::make_shared<TUserDataStringList>();
    TRef<IStrings> m_attributes;
    TPlaylistItemOptions m_options;
    TTiming m_timing = timNormal;
    TDateTime m_fixTime;
    TRef<TEnvelope> m_envelope;
    int32_t m_envelopeStateSeen = 0;
    std::once_flag m_envelopeObserved;
    std::atomic<bool> m_observingEnvelope{false};
    std::string m_iconFilename;
    // Most items have no icon and no actions: these are made when first asked for or loaded.
    // The icon data locks with the lock the item had when it was made (as the adapters do).
    TRef<IMutex> m_partsLock;
    TMadeOnFirstUse<TPlaylistItemIconData> m_iconData;
    TMadeOnFirstUse<IActionList> m_startActions;
    TMadeOnFirstUse<IActionList> m_stopActions;
};

} // namespace kestrova
