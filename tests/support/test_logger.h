#pragma once
// A logger double that records system-log entries and the plays started and stopped, for
// assertions.

#include "core/contracts/log_entry.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item.h"
#include "core/ref_counted.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

struct TRecordedLogEntry {
    TLogCategory category;
    std::string message;
};

// One StartLog or StopLog. The item is kept by what a test checks, not by reference, so that
// the logger (which the instance owns) never keeps an item, and so the instance, alive.
struct TRecordedPlay {
    bool start = true;
    const IPlaylistItem* item = nullptr;
    std::string title;
    std::string artists; // joined with "/"
    TPlaylistItemType itemType{};
    TPlaylistItemOptions options;
    TRegion region = 0;
    std::string uniqueID;
    TTimeValue playedTime = 0;
    int64_t tick = 0; // the process clock (a manual clock in tests that run one) at the call
};

class TTestLogger final : public TRefCounted, public ILogger {
public:
    TRef<ILogInterfaceList> GetLogInterfaces() override { return nullptr; }
    TRef<ILogEntryList> GetEntries() override { return nullptr; }
    void LoadConfig() override {}
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                  const std::string& iUniqueID) override;
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iPlayedTime) override;
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override;

    std::vector<TRecordedLogEntry> Entries();
    // Waits up to timeoutMs until at least count entries were recorded.
    bool WaitForEntries(size_t count, int timeoutMs = 5000);
    std::vector<TRecordedPlay> Plays();

private:
    std::mutex m_lock;
    std::condition_variable m_added;
    std::vector<TRecordedLogEntry> m_entries;
    std::vector<TRecordedPlay> m_plays;
};

} // namespace kestrova::test
