/*
 * Numbers log entries as they are made and keeps totals per category for a list of them. The
 * totals are recounted from the whole list rather than adjusted entry by entry.
 */
#include "core/log_entry.h"

#include "core/interface_cast.h"

#include <mutex>

namespace kestrova {

namespace {

// Serials are unique in the process, across instances, and never reused.
uint32_t NextSerial() {
    static std::mutex lock;
    static uint32_t last = 0;
    std::lock_guard guard(lock);
    // Increment and read share one lock, so two threads cannot get the same serial; the first is
    // 1.
    return ++last;
}

} // namespace

TLogEntry::TLogEntry(TLogCategory iCategory, const std::string& iMessage, TDateTime iTime,
                     const std::string& iSender)
    : m_serial(NextSerial()), m_time(iTime), m_category(iCategory), m_sender(iSender),
      m_message(iMessage) {}

KESTROVA_CLASS_IMPL(TLogEntryList)

TRef<ILogEntry> TLogEntryList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<ILogEntry>(GetListItem(iIndex));
}

int32_t TLogEntryList::GetEntryCount(TLogCategory iCategory) {
    TReadBracket bracket(this);
    // A value outside the array, including a negative one turned into a huge size_t, gives 0.
    auto index = static_cast<size_t>(iCategory);
    return index < m_counts.size() ? m_counts[index] : 0;
}

void TLogEntryList::IncUpdateState() {
    TBaseList::IncUpdateState();
    // Starting from zero lets deleted entries drop out of the totals without bookkeeping of their
    // own.
    m_counts.fill(0);
    for (int32_t i = 0; i < Count(); ++i)
        if (auto entry = Supports<ILogEntry>(ItemAt(i))) {
            auto index = static_cast<size_t>(entry->GetCategory());
            if (index < m_counts.size())
                ++m_counts[index];
        }
}

} // namespace kestrova
