#pragma once
// Cue data: the time-stamped points of one playlist item beside its fixed cue positions. Track
// markers inside a long file are stored with the item; run-time markers and the end-of-file
// warning are made by the audio engine while a source plays and are never stored.

#include "core/date_time.h"
#include "core/item_enums.h"
#include "core/persistent_list.h"

#include <string>

namespace kestrova {

class IStrings;

class ICueDataItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{68780D0C-D7C8-45BA-9C6B-02EE35C7332B}");
    virtual std::string GetDescription() = 0; // the class description
    virtual TTimeValue GetPosition() = 0;     // seconds from the start of the file
    virtual void SetPosition(TTimeValue iValue) = 0;
    virtual std::string GetParameters() = 0; // what the item shows beside its position
};

// The category of the cue data items a user can add in the cue editors.
class IAddableCueDataItem : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{D297E19B-096C-43EC-86E7-F8011FFA131E}");
};

class ITrackCueDataItem : public virtual ICueDataItem {
public:
    KESTROVA_INTERFACE("{59CE8B29-0394-4907-9FA0-81B55A7651D2}");
    // The live artist list, one artist a line, locked with the item.
    virtual TRef<IStrings> GetArtists() = 0;
    virtual std::string GetArtistsString() = 0; // the non-empty artists joined with "/"
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
};

class IBaseMarkerCueDataItem : public virtual ICueDataItem {
public:
    KESTROVA_INTERFACE("{CF90C0CF-DD56-411F-80B1-5432DBCE9436}");
    virtual TCuePositionType GetPositionType() = 0;
    virtual void SetPositionType(TCuePositionType iValue) = 0;
};

class IMarkerCueDataitem : public virtual IBaseMarkerCueDataItem {
public:
    KESTROVA_INTERFACE("{D5F7F015-BAD7-488A-AF9C-2027D2311CFA}");
};

class IEOFWarningCueDataItem : public virtual ICueDataItem {
public:
    KESTROVA_INTERFACE("{610A2BDD-E0A6-466C-B5EC-60F72A58ACFB}");
};

class ICueData : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{B780B786-D885-44FB-B7A6-FCCDC6CD3967}");
    virtual TRef<ICueDataItem> GetItem(int32_t iIndex) = 0;
    // Replaces the list by the tracks of a CUE sheet. The file is read first, so a file that
    // cannot be read raises and leaves the list as it was.
    virtual void LoadFromCueSheet(const std::string& iFilename) = 0;
};

} // namespace kestrova
