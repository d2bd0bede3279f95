#include "support/test_logger.h"

#include <chrono>

namespace kestrova::test {

void TTestLogger::SystemLog(TLogCategory iCategory, const std::string& iMessage) {
    {
        std::lock_guard guard(m_lock);
        m_entries.push_back({iCategory, iMessage});
    }
    m_added.notify_all();
}

std::vector<TRecordedLogEntry> TTestLogger::Entries() {
    std::lock_guard guard(m_lock);
    return m_entries;
}

bool TTestLogger::WaitForEntries(size_t count, int timeoutMs) {
    std::unique_lock guard(m_lock);
    return m_added.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_entries.size() >= count; });
}

} // namespace kestrova::test
