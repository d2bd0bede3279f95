/*
 * Takes in free-text messages by category and the start and stop of item plays, the latter meant
 * for the configured log interfaces.
 */
#pragma once
// ILogger: the system log and the playout log of the instance.

#include "core/contracts/pending_interfaces.h"
#include "core/date_time.h"
#include "core/interface.h"
#include "core/shared_types.h"

#include <string>

namespace kestrova {

class IPlaylistItem; // core/contracts/playlist_item.h

class ILogger : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{319C7CA4-3F0F-48A9-906C-5C96E48B32A0}");
    virtual TRef<ILogInterfaceList> GetLogInterfaces() = 0;
    virtual TRef<ILogEntryList> GetEntries() = 0;
    virtual void LoadConfig() = 0;
    // Pass the same iUniqueID to the matching StopLog: it names one play, which the item alone
    // cannot when it is played twice.
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                         TTimeValue iDuration) = 0;
    // Entries made this way have an empty sender.
    virtual void SystemLog(TLogCategory iCategory, const std::string& iMessage) = 0;
};

} // namespace kestrova
