#pragma once
// Scheduled events and the event list of a playout playlist: each event carries a date and time
// pattern and an action list; the list announces the earliest due event to its observers as
// "EVENTLIST_EVENT" [the event's object ID, run regardless of the mode].

#include "core/byte_set.h"
#include "core/contracts/action.h"
#include "core/persistent_list.h"

namespace kestrova {

class IEventListItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{5402B57F-BB8C-403E-8B7D-454C854A0E88}");
    virtual int32_t GetYear() = 0; // 0 or less: every year
    virtual void SetYear(int32_t iValue) = 0;
    // The byte-set setters drop the members outside the field's range.
    virtual TByteSet GetMonth() = 0; // 1..12
    virtual void SetMonth(const TByteSet& iValue) = 0;
    virtual TByteSet GetDay() = 0; // 1..31
    virtual void SetDay(const TByteSet& iValue) = 0;
    virtual TByteSet GetWeekday() = 0; // 1 = Monday .. 7 = Sunday
    virtual void SetWeekday(const TByteSet& iValue) = 0;
    virtual TByteSet GetHour() = 0; // 0..23
    virtual void SetHour(const TByteSet& iValue) = 0;
    virtual TByteSet GetMinute() = 0; // 0..59
    virtual void SetMinute(const TByteSet& iValue) = 0;
    virtual TByteSet GetSecond() = 0; // 0..59
    virtual void SetSecond(const TByteSet& iValue) = 0;
    virtual TDateTime GetExpiration() = 0; // 0 or less: never expires
    virtual void SetExpiration(TDateTime iValue) = 0;
    virtual TDateTime GetLastExecution() = 0; // 0: never
    virtual void SetLastExecution(TDateTime iValue) = 0;
    virtual TRef<IActionList> GetActions() = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual TDateTime GetNextExecution() = 0; // -1: none
    virtual bool GetRunInAutomation() = 0;
    virtual void SetRunInAutomation(bool iValue) = 0;
    virtual bool GetRunInAssist() = 0;
    virtual void SetRunInAssist(bool iValue) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
};

class IEventList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}");
    virtual TRef<IEventListItem> GetItem(int32_t iIndex) = 0;
    virtual TDateTime GetNextExecution() = 0; // -1: none
    virtual TRef<IEventListItem> GetNextItem() = 0;
    virtual TRef<IEventListItem> GetNextItemAssist() = 0;
    virtual TRef<IEventListItem> GetNextItemAutomation() = 0;
    // Kept for the list's users; the list itself does not consult it.
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
};

} // namespace kestrova
