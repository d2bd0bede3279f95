#pragma once
// TLogEntry: one record of the system log, immutable once made. TLogEntryList: the entries the
// logger keeps in memory, with a count per category for the log viewer's filters.

#include "core/contracts/log_entry.h"
#include "core/enum_set.h"
#include "core/ref_counted.h"

#include <array>

namespace kestrova {

class TLogEntry final : public TRefCounted, public ILogEntry {
public:
    // Takes the next serial of the process-wide counter.
    TLogEntry(TLogCategory iCategory, const std::string& iMessage, TDateTime iTime,
              const std::string& iSender = {});

    uint32_t GetSerial() override { return m_serial; }
    TDateTime GetTime() override { return m_time; }
    TLogCategory GetCategory() override { return m_category; }
    std::string GetSender() override { return m_sender; }
    std::string GetMessage() override { return m_message; }

private:
    const uint32_t m_serial;
    const TDateTime m_time;
    const TLogCategory m_category;
    const std::string m_sender;
    const std::string m_message;
};

class TLogEntryList : public TBaseList, public virtual ILogEntryList {
    KESTROVA_CLASS(TLogEntryList)
public:
    using TBaseList::TBaseList;

    TRef<ILogEntry> GetItem(int32_t iIndex) override;
    int32_t GetEntryCount(TLogCategory iCategory) override;

protected:
    // Counts again at the end of every bracket that changed the list.
    void IncUpdateState() override;

private:
    std::array<int32_t, EnumCount<TLogCategory>()> m_counts{};
};

} // namespace kestrova
