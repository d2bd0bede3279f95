#pragma once
// ILogInterface: one configured output of the playout log (a file, a database, a web request, a
// streaming title ...). ILogInterfaceList: the logger's list of them, stored in the category
// "logging" as "LogInterface0", "LogInterface1" ...

#include "core/contracts/config_object.h"
#include "core/contracts/config_object_list.h"
#include "core/date_time.h"
#include "core/shared_types.h"

#include <string>

namespace kestrova {

class IPlaylistItem; // core/contracts/playlist_item.h

class ILogInterface : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{423A6BDA-D7FD-44D7-9995-07F7277E5892}");

    // Logger's message thread only, one call at a time. Each interface decides by the item's
    // type and the region whether it records the play; iUniqueID names one play of the item.
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                         const std::string& iUniqueID, TTimeValue iDuration) = 0;
};

class ILogInterfaceList : public virtual IConfigObjectList {
public:
    KESTROVA_INTERFACE("{E6AEB200-EAA1-44CE-AADE-36952DD1E384}");

    virtual TRef<ILogInterface> GetItem(int32_t iIndex) = 0; // under the read lock
    // The same call on every interface in list order, under the list's read lock.
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                         const std::string& iUniqueID, TTimeValue iDuration) = 0;
};

} // namespace kestrova
