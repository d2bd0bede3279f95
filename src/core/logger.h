#pragma once
// TLogger: the instance's system log and playout log. SystemLog keeps the most recent entries in
// memory, announces each on the bus and appends it to the optional log file; StartLog and
// StopLog announce a play and hand it, in the logger's own thread, to the log interfaces.
//
// Settings, read once when the logger is made, from the main category:
//   [SystemLogFile] Filename   the log file; variables in it are expanded for every line
//   [SystemLogFile] Info ... Unknown   on/off per category: which go to the file (all on)
//   [SystemLog] Limit          entries kept in memory (10000)

#include "core/contracts/log_entry.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/logger.h"
#include "core/update_object.h"

namespace kestrova {

class TLogEntryList;
class TLogInterfaceList;

class TLogger : public TUpdateObject, public virtual ILogger {
    KESTROVA_CLASS(TLogger)
public:
    explicit TLogger(const TInstanceRef& iInstance);

    TRef<ILogInterfaceList> GetLogInterfaces() override;
    TRef<ILogEntryList> GetEntries() override;
    // Creates the log interfaces of "logging" [LogInterface0], [LogInterface1] ...
    void LoadConfig() override;
    // Any thread. "Start: <summary>" to the system log, then "ITEM_START" (item, region, ID).
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                  const std::string& iUniqueID) override;
    // Any thread. "Stop: <summary> (<whole seconds> seconds)", then "ITEM_STOP" (..., duration).
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override;
    // Any thread; calls are serialised, so entries, serials and file lines keep the call order.
    // Posts "LOGGER_SYSTEMLOG" (category, message), then "CHANGE" and "LOGGER_CHANGE".
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    // The logger's thread: hands "ITEM_START" and "ITEM_STOP" to the log interfaces.
    void HandleMessage(const TMessageRef& iMessage) override;
    // The handler touches nothing of the logger but the interface list, which has its own lock:
    // a slow log interface must not hold up SystemLog in every other thread.
    void BeginMessage() override {}
    void EndMessage() override {}
    void NotifyChange() override;

private:
    // The instance's time is read before our bracket opens: the instance logs while holding its
    // own lock, so asking it under ours would order the two locks both ways.
    void AddEntry(TLogCategory iCategory, const std::string& iMessage, TDateTime iNow);
    void WriteFileLine(TLogCategory iCategory, const std::string& iMessage, TDateTime iNow);
    bool PlayIsLogged(const TRef<IPlaylistItem>& iItem);

    TRef<TLogInterfaceList> m_logInterfaces;
    TRef<TLogEntryList> m_entries;
    std::string m_fileName;
    TLogCategories m_fileCategories;
    int32_t m_limit = 10000;
};

} // namespace kestrova
