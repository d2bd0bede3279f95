#pragma once
// What a playlist keeps for each of its entries beside the item itself: the entry's identity and
// play state, and the values the time calculation writes.

#include "core/date_time.h"
#include "core/item_enums.h"
#include "core/persistent_list_item_metadata.h"

#include <string>

namespace kestrova {

class IPersistentPlaylistItemMetadata : public virtual IPersistentListItemMetadata {
public:
    KESTROVA_INTERFACE("{FC5BB21C-94CC-4271-A50A-C5549C2111F6}");
    virtual std::string GetUniqueID() = 0;
    virtual void SetUniqueID(const std::string& iValue) = 0;
    virtual TPlaylistItemState GetState() = 0;
    virtual void SetState(TPlaylistItemState iValue) = 0;
    virtual TPlaylistItemFlags GetFlags() = 0;
    virtual void SetFlags(TPlaylistItemFlags iValue) = 0;
};

// The setters store without flagging; the outermost bracket's end reports what differs.
class IPlaylistItemMetadata : public virtual IPersistentPlaylistItemMetadata {
public:
    KESTROVA_INTERFACE("{F684D9A3-3008-4A19-9134-8F7CE51B3E89}");
    virtual TTimeValue GetOffset() = 0;
    virtual void SetOffset(TTimeValue iValue) = 0;
    virtual TPlaylistItemStatusFlags GetStatusFlags() = 0;
    virtual void SetStatusFlags(TPlaylistItemStatusFlags iValue) = 0;
    virtual TDateTime GetStartTime(TStartTimeType iType) = 0;
    virtual void SetStartTime(TStartTimeType iType, TDateTime iValue) = 0;
    virtual TTimeValue GetCalculatedDuration(TCalculatedDurationType iType) = 0;
    virtual void SetCalculatedDuration(TCalculatedDurationType iType, TTimeValue iValue) = 0;
};

} // namespace kestrova
