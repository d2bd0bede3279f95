#pragma once
// IPlaylist and IMultiPlaylist: the stored lists of playlist items.

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/dummy_progress_indicator.h"
#include "core/persistent_list.h"

namespace kestrova {

class IDatabase; // core/contracts/database.h

class IPlaylist : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{080ABDEE-191D-4702-9A5E-C4BFE8EA815F}");
    using S = const std::string&;

    virtual TRef<IPlaylistItem> GetItem(int32_t iIndex) = 0;
    virtual TRef<IPlaylistItemMetadata> GetMetadata(int32_t iIndex) = 0;
    // None when the item is not in the list.
    virtual TRef<IPlaylistItemMetadata> GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) = 0;
    // The history entries at the top of the list, up to the first entry in another state.
    virtual int32_t GetHistoryCount() = 0;
    // The totals of the last time calculation.
    virtual TTimeValue GetDuration() = 0;
    virtual TTimeValue GetEffectiveDuration() = 0;
    virtual TTimeValue GetActiveDuration() = 0;
    // Each answers the number of items inserted at iIndex.
    virtual int32_t InsertFile(int32_t iIndex, S iFilename, TFileImportTasks iTasks) = 0;
    virtual int32_t InsertDirectory(int32_t iIndex, S iDirectory, TFileImportTasks iTasks) = 0;
    virtual int32_t InsertFiles(int32_t iIndex, const TRef<IStrings>& iFiles,
                                TFileImportTasks iTasks) = 0;
    virtual int32_t InsertFilesEx(int32_t iIndex, const TRef<IStrings>& iFiles,
                                  TFileImportTasks iTasks,
                                  const TRef<IProgressIndicator>& iProgressIndicator) = 0;
    // Marks failing entries with pisfError; true when every item passed.
    virtual bool ErrorCheck() = 0;
    // Drops the entries above the one playing at iTime and cues that one to iTime.
    virtual void SkipToTime(TDateTime iTime) = 0;
    // None when iItem is the last or not in the list.
    virtual TRef<IPlaylistItem> GetNext(const TRef<IPlaylistItem>& iItem) = 0;
    virtual TDateTime GetStartTime(int32_t iIndex, TStartTimeType iType) = 0;
    virtual TDateTime GetBaseTime() = 0;
    virtual void SetBaseTime(TDateTime iValue) = 0;
    virtual TDateTime GetBacktimingBaseTime() = 0;
    virtual TDateTime GetEndTime() = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(S iValue) = 0;
    virtual int32_t GetTag() = 0;
    virtual void SetTag(int32_t iValue) = 0;
    virtual int32_t GetRemainingCount() = 0;
    virtual TRegions GetRegions(TRegion iDefault) = 0;
    // Replaces the content with the file's playlist, read by the importer of its extension.
    // iReferenceDatabase and iProgressIndicator may be none.
    virtual void LoadFromFileEx(S iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// Where an entry of a multi-playlist lies: its offset on the shared timeline, its region and
// how deep in expanded containers it was found. Not stored.
class IMultiPlaylistItemMetadata : public virtual IPersistentListItemMetadata {
public:
    KESTROVA_INTERFACE("{18882988-23EC-4D69-8B56-1D5B4BC484EF}");
    virtual int32_t GetLevel() = 0;
    virtual void SetLevel(int32_t iValue) = 0;
    virtual TRegion GetRegion() = 0;
    virtual void SetRegion(TRegion iValue) = 0;
    virtual bool GetExpanded() = 0;
    virtual void SetExpanded(bool iValue) = 0;
    // Seconds on the timeline where the item's position 0 lies.
    virtual TTimeValue GetOffset() = 0;
    virtual void SetOffset(TTimeValue iValue) = 0;
};

// Items placed at offsets on one timeline, by region.
class IMultiPlaylist : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}");
    virtual TRef<IPlaylistItem> GetItem(int32_t iIndex) = 0;
    virtual TRef<IMultiPlaylistItemMetadata> GetMetadata(int32_t iIndex) = 0;
    // The end of the latest entry, as computed at the end of the last change.
    virtual TTimeValue GetDuration() = 0;
    virtual TRegions GetRegions() = 0;
    // With iExpand, containers and region containers are added as their contents.
    virtual void AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                         TRegion iRegion, int32_t iLevel) = 0;
    // Chains iList's items: each one's Cue In follows the previous one's effective end after
    // iExtraOffset seconds; the first one's position 0 lies at iOffset. An item that is not
    // cueable raises; the items added before it stay.
    virtual void AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand,
                             TRegion iRegion, int32_t iLevel, TTimeValue iExtraOffset) = 0;
    // The lines of a CUE sheet for a file iFilename holding the timeline from iMinCueIn on.
    virtual TRef<IStrings> CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                          const TRegions& iRegions,
                                          TPlaylistItemTypes iItemTypes) = 0;
};

} // namespace kestrova
