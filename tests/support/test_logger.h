#pragma once
// A logger double that records system-log entries for assertions.

#include "core/contracts/log_entry.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/logger.h"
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

class TTestLogger final : public TRefCounted, public ILogger {
public:
    TRef<ILogInterfaceList> GetLogInterfaces() override { return nullptr; }
    TRef<ILogEntryList> GetEntries() override { return nullptr; }
    void LoadConfig() override {}
    void StartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) override {}
    void StopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) override {}
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override;

    std::vector<TRecordedLogEntry> Entries();
    // Waits up to timeoutMs until at least count entries were recorded.
    bool WaitForEntries(size_t count, int timeoutMs = 5000);

private:
    std::mutex m_lock;
    std::condition_variable m_added;
    std::vector<TRecordedLogEntry> m_entries;
};

} // namespace kestrova::test
