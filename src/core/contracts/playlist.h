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

// Items placed at offsets on one timeline, by region.
class IMultiPlaylist : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}");
};

} // namespace kestrova
