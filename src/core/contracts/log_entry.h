#pragma once
// ILogEntry: one immutable record of the system log. ILogEntryList: the most recent entries
// the logger keeps in memory for the log viewer and the splash screen.

#include "core/base_list.h"
#include "core/date_time.h"
#include "core/shared_types.h"

#include <cstdint>
#include <string>

namespace kestrova {

class ILogEntry : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{5C5EFDBC-F00B-4C21-B990-C81B7EB37DB5}");

    // Serials come from one process-wide counter and are never reused; the first is 1.
    virtual uint32_t GetSerial() = 0;
    virtual TDateTime GetTime() = 0; // the instance's program clock (FakeNow)
    virtual TLogCategory GetCategory() = 0;
    virtual std::string GetSender() = 0; // empty for entries made by SystemLog
    virtual std::string GetMessage() = 0;
};

class ILogEntryList : public virtual IBaseList {
public:
    KESTROVA_INTERFACE("{5A142FDA-D640-47C0-9155-C73AA50CB138}");

    virtual TRef<ILogEntry> GetItem(int32_t iIndex) = 0; // under the read lock
    // The number of entries of that category, as of the last closed update bracket.
    virtual int32_t GetEntryCount(TLogCategory iCategory) = 0;
};

} // namespace kestrova
