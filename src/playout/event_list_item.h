/*
 * Declares the event item as a set of locked accessors around one TEventPattern and a few fields
 * of its own. Callers replace a set as a whole through its setter, which filters it; the getters
 * return TByteSet by value, so editing a result does not touch the item. The protected overrides
 * are the hooks for updating, copying and storing the item. The next execution has no setter,
 * because it follows from the pattern and the clock.
 */
#pragma once
// TEventListItem: one scheduled event. Every change recomputes when it comes due next, from the
// instance's clock (FakeNow), so the event list only has to compare the stored times.

#include "core/contracts/event_list.h"
#include "playout/event_schedule.h"

#include <string>

namespace kestrova {

class TEventListItem : public TPersistentListItem, public virtual IEventListItem {
    KESTROVA_CLASS(TEventListItem)
    KESTROVA_PROPERTIES()
public:
    explicit TEventListItem(const TInstanceRef& iInstance);

    int32_t GetYear() override { return LockedGetInteger(m_pattern.Year); }
    // Stored unfiltered, unlike the sets: 0 or any negative number stands for every year, and a
    // positive one has to equal the calendar year.
    void SetYear(int32_t iValue) override { LockedSetInteger(m_pattern.Year, iValue, cdAll); }
    TByteSet GetMonth() override { return LockedGet(m_pattern.Month); }
    void SetMonth(const TByteSet& iValue) override;
    TByteSet GetDay() override { return LockedGet(m_pattern.Day); }
    void SetDay(const TByteSet& iValue) override;
    TByteSet GetWeekday() override { return LockedGet(m_pattern.Weekday); }
    void SetWeekday(const TByteSet& iValue) override;
    TByteSet GetHour() override { return LockedGet(m_pattern.Hour); }
    void SetHour(const TByteSet& iValue) override;
    TByteSet GetMinute() override { return LockedGet(m_pattern.Minute); }
    void SetMinute(const TByteSet& iValue) override;
    TByteSet GetSecond() override { return LockedGet(m_pattern.Second); }
    void SetSecond(const TByteSet& iValue) override;
    TDateTime GetExpiration() override { return LockedGetDateTime(m_pattern.Expiration); }
    void SetExpiration(TDateTime iValue) override;
    TDateTime GetLastExecution() override { return LockedGetDateTime(m_lastExecution); }
    void SetLastExecution(TDateTime iValue) override;
    // Needs no lock, because the reference is set in the constructor and never changes. The caller
    // gets the item's live list, not a copy.
    TRef<IActionList> GetActions() override { return m_actions; }
    std::string GetDescription() override { return LockedGetString(m_description); }
    void SetDescription(const std::string& iValue) override;
    // Returns the stored time without computing anything; -1 means the event does not come due.
    TDateTime GetNextExecution() override { return LockedGetDateTime(m_nextExecution); }
    bool GetRunInAutomation() override { return LockedGetBoolean(m_runInAutomation); }
    void SetRunInAutomation(bool iValue) override;
    bool GetRunInAssist() override { return LockedGetBoolean(m_runInAssist); }
    void SetRunInAssist(bool iValue) override;
    bool GetEnabled() override { return LockedGetBoolean(m_pattern.Enabled); }
    void SetEnabled(bool iValue) override;

    // The list's element already says what its children are.
    bool StoreClassID() const override { return false; }

protected:
    void IncUpdateState() override;
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> DoSave() override;

private:
    TEventPattern m_pattern; // Year, the six sets, Expiration and Enabled
    std::string m_description;
    // Goes into the XML only when above 0.
    TDateTime m_lastExecution;
    // Stays -1 until the first update, so the list does not pick an item that has not computed its
    // time.
    TDateTime m_nextExecution{-1.0};
    TRef<IActionList> m_actions;
    // The default for an item made in code; loading from XML turns it off unless the element is
    // there.
    bool m_runInAutomation = true;
    bool m_runInAssist = false;
};

} // namespace kestrova
