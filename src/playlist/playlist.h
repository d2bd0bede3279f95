#pragma once
// TPlaylist: the ordered list of playlist items the whole system works on (playout, cart
// player, containers, imports and exports, the clipboard). Beside the items it keeps each
// entry's playlist metadata, a title, a tag, a base time and the results of the time
// calculation, which runs at the end of every update that changed something.

#include "core/contracts/playlist.h"
#include "core/enum_set.h"
#include "playlist/internal/unique_id_index.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// How the time calculation treats fixed-time items.
enum TFixedTimeHandlingOption : uint8_t {
    fthWaitHard,       // a hard fixed-time item waits for its time when the items before end early
    fthWaitSoft,       // the same for soft fixed times
    fthLiveBacktiming, // the playing item's remaining duration counts from where it started
};
using TFixedTimeHandling = EnumSet<TFixedTimeHandlingOption>;

class TPlaylist : public TPersistentList, public virtual IPlaylist {
    KESTROVA_CLASS(TPlaylist)
public:
    explicit TPlaylist(const TInstanceRef& iInstance);

    // IPlaylist
    TRef<IPlaylistItem> GetItem(int32_t iIndex) override;
    TRef<IPlaylistItemMetadata> GetMetadata(int32_t iIndex) override;
    TRef<IPlaylistItemMetadata> GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) override;
    int32_t GetHistoryCount() override;
    TTimeValue GetDuration() override { return LockedGet(m_duration); }
    TTimeValue GetEffectiveDuration() override { return LockedGet(m_effectiveDuration); }
    TTimeValue GetActiveDuration() override { return LockedGet(m_activeDuration); }
    int32_t InsertFile(int32_t iIndex, S iFilename, TFileImportTasks iTasks) override;
    int32_t InsertDirectory(int32_t iIndex, S iDirectory, TFileImportTasks iTasks) override;
    int32_t InsertFiles(int32_t iIndex, const TRef<IStrings>& iFiles,
                        TFileImportTasks iTasks) override;
    int32_t InsertFilesEx(int32_t iIndex, const TRef<IStrings>& iFiles, TFileImportTasks iTasks,
                          const TRef<IProgressIndicator>& iProgressIndicator) override;
    bool ErrorCheck() override;
    void SkipToTime(TDateTime iTime) override;
    TRef<IPlaylistItem> GetNext(const TRef<IPlaylistItem>& iItem) override;
    TDateTime GetStartTime(int32_t iIndex, TStartTimeType iType) override;
    TDateTime GetBaseTime() override { return LockedGet(m_baseTime); }
    void SetBaseTime(TDateTime iValue) override { LockedSet(m_baseTime, iValue, cdAll); }
    TDateTime GetBacktimingBaseTime() override { return LockedGet(m_backtimingBaseTime); }
    TDateTime GetEndTime() override { return LockedGet(m_endTime); }
    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(S iValue) override { LockedSetString(m_title, iValue, cdAll); }
    int32_t GetTag() override { return LockedGetInteger(m_tag); }
    void SetTag(int32_t iValue) override { LockedSetInteger(m_tag, iValue, cdAll); }
    int32_t GetRemainingCount() override { return LockedGetInteger(m_remainingCount); }
    TRegions GetRegions(TRegion iDefault) override;
    void LoadFromFileEx(S iFilename, const TRef<IDatabase>& iReferenceDatabase,
                        const TRef<IProgressIndicator>& iProgressIndicator) override;

    // IPersistentList
    void LoadFromFile(const std::string& iFilename) override;
    // Writes a clone through the exporter of the file's extension.
    void SaveToFile(const std::string& iFilename) override;
    std::string GetClipboardFormatName() override { return "Kestrova Playlist"; }
    TRef<IBaseList> CreateEmpty() override;

    TGUID ClassItemGUID() const override { return IPlaylistItem::IID; }
    std::string ClassXMLNodeName() const override { return "Playlist"; }
    TGUID ClassGUID() const override { return IPlaylist::IID; }

    // The number of history entries anywhere in the list.
    int32_t GetHistoryItemCount();

    // The metadata rule: start times only mark the playlist; state, flags and $20 recalculate.
    void MetadataChanged(TChangeFlags flags, TObjectID metadataID) override;

    // The time calculation's slots; the playback control of a playout playlist overrides them.
    // Whether item iIndex plays in a player, and where. TPlaylist: never (the outputs stay).
    virtual void GetPlayerTimes(int32_t iIndex, bool& oActive, TTimeValue& oPosition,
                                TTimeValue& oStartPosition, TDateTime& oStartTime);
    // Writes the start times, totals and end time; runs inside the update that changed the list.
    virtual void CalculateTimes(TDateTime iBaseTime);
    virtual TFixedTimeHandling GetFixedTimeHandling() { return {fthWaitHard}; }
    virtual TDateTime GetCalculationBaseTime() { return GetBaseTime(); }

    // Metadata flags that make the playlist recalculate.
    static constexpr TChangeFlags kRecalculatingMetadataFlags = 0x4 | 0x10 | 0x20;
    static constexpr TChangeFlags kStartTimesChanged = 0x2;

protected:
    void IncUpdateState() override;
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                     bool clearing) override;
    void AssignItems(const TRef<IBaseList>& iValue) override;
    TItem CreateItemMetadata(const TItem& item) override;

    std::string GetItemClassFromXML(const XmlElement& iXML) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument, const std::string& nodeName,
                           bool iWithMetadata) override;
    void SaveItemMetadataAsXML(const TRef<XmlDocument>& iDocument, const XmlElement& itemElement,
                               const TRef<IPersistentListItemMetadata>& metadata,
                               const TRef<IPersistentListItem>& item) override;
    void LoadItemMetadataFromXML(const XmlElement& itemElement,
                                 const TRef<IPersistentListItemMetadata>& metadata) override;
    void DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) override;

    // Direct access for subclasses holding the lock.
    TRef<IPlaylistItem> PlaylistItemAt(int32_t index) const;
    TRef<IPlaylistItemMetadata> PlaylistMetadataAt(int32_t index) const;

    // Fields the time calculation writes (under the playlist's write lock).
    TTimeValue m_duration = 0;
    TTimeValue m_activeDuration = 0;
    TTimeValue m_effectiveDuration = 0;
    TDateTime m_baseTime{0.0};
    TDateTime m_backtimingBaseTime{0.0};
    TDateTime m_endTime{-1.0};
    std::string m_title;
    int32_t m_tag = 0;
    int32_t m_remainingCount = 0;
    TTimeValue m_timeToEnd = 0;
    TDateTime m_nextFixedTime{-1.0};
    TRef<IPlaylistItem> m_nextFixedItem;

private:
    // Gives metadata a fresh GUID when its ID is empty or another entry has it already.
    void MakeUniqueIDUnique(int32_t index);
    TUniqueIDIndex m_uniqueIDs; // under the playlist's lock
    // While a document loads, each entry gets its unique ID once its element is read (from the
    // element, or a new one) instead of a new one at its insertion that the element replaces.
    bool m_entriesTakeIDsFromXML = false;
    // The playlist's own title, base time and tag taken from iSource.
    void TakeOwnFields(const TRef<IPlaylist>& iSource, bool withTag);
    // The folders InsertDirectory is inserting now (device and inode), outermost first: a folder
    // reached again through a link, or nesting deeper than the limit, stops the insertion.
    std::vector<std::pair<uint64_t, uint64_t>> m_foldersBeingInserted;
    static constexpr size_t kMaxFolderDepth = 64;
};

} // namespace kestrova
