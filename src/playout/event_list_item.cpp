/*
 * Keeps one event's pattern, flags and actions, and derives from them when the event comes due
 * next. The setters cut each set down to its valid members and store it; IncUpdateState then
 * passes the whole pattern and the instance's clock to NextEventExecution and keeps the answer.
 * Loading and saving, as XML or as a persistent object, walk one shared table of the six sets, so
 * both forms use the same names. The load and assign methods write the members directly instead of
 * going through the setters.
 */
#include "playout/event_list_item.h"

#include "core/contracts/factory.h"
#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"

namespace kestrova {

namespace {

// The six pattern fields with their stored names and valid members, in the stored order.
struct TPatternField {
    const char* Name;
    // A pointer to member, so one loop can read or write the same field in whichever item's
    // pattern it is given.
    TByteSet TEventPattern::*Member;
    // A function instead of the set itself, so the table can be set up without the limit sets
    // having been built.
    const TByteSet& (*Limits)();
};

// The names are both the XML element names and the persistent object's keys; changing one would
// leave values already stored under the old name unread. The order is that of the elements in
// saved XML.
const TPatternField kPatternFields[] = {
    {"Month", &TEventPattern::Month, &TEventPatternLimits::Month},
    {"Day", &TEventPattern::Day, &TEventPatternLimits::Day},
    {"Weekday", &TEventPattern::Weekday, &TEventPatternLimits::Weekday},
    {"Hour", &TEventPattern::Hour, &TEventPatternLimits::Hour},
    {"Minute", &TEventPattern::Minute, &TEventPatternLimits::Minute},
    {"Second", &TEventPattern::Second, &TEventPatternLimits::Second},
};

// The match is exact, including case. Null means the name is no set field, and DoLoadFromXML then
// tries its other names.
const TPatternField* FindPatternField(const std::string& name) {
    for (const TPatternField& field : kPatternFields)
        if (name == field.Name) return &field;
    return nullptr;
}

} // namespace

KESTROVA_CLASS_IMPL(TEventListItem)

const TPropertyTable& TEventListItem::Properties() {
    // Built on the first call and chained to the base class's table. Actions and NextExecution
    // have a getter only: the action list is changed through its own interface, and the next time
    // is derived.
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {
            Property<TEventListItem>("Year", &TEventListItem::GetYear, &TEventListItem::SetYear),
            Property<TEventListItem>("Expiration", &TEventListItem::GetExpiration,
                                     &TEventListItem::SetExpiration),
            Property<TEventListItem>("LastExecution", &TEventListItem::GetLastExecution,
                                     &TEventListItem::SetLastExecution),
            Property<TEventListItem>("Actions", &TEventListItem::GetActions),
            Property<TEventListItem>("Description", &TEventListItem::GetDescription,
                                     &TEventListItem::SetDescription),
            Property<TEventListItem>("NextExecution", &TEventListItem::GetNextExecution),
            Property<TEventListItem>("RunInAutomation", &TEventListItem::GetRunInAutomation,
                                     &TEventListItem::SetRunInAutomation),
            Property<TEventListItem>("RunInAssist", &TEventListItem::GetRunInAssist,
                                     &TEventListItem::SetRunInAssist),
            Property<TEventListItem>("Enabled", &TEventListItem::GetEnabled,
                                     &TEventListItem::SetEnabled),
        });
    return table;
}

TEventListItem::TEventListItem(const TInstanceRef& iInstance) : TPersistentListItem(iInstance) {
    // The action list is made here and never replaced, so the other methods use m_actions without
    // a null check. Without a factory the constructor raises, and no item without actions can come
    // about.
    IFactory* factory = Instance()->GetFactory();
    if (!factory)
        throw ELogicError("TEventListItem: the instance has no factory to make its action list");
    m_actions = factory->CreateActionList();
}

// Members outside the limits are dropped silently: {0, 5, 13} is stored as {5}. If nothing valid
// remains the set is empty, and an event with an empty set has no next execution. The other five
// set setters work the same way.
void TEventListItem::SetMonth(const TByteSet& iValue) {
    LockedSet(m_pattern.Month, iValue & TEventPatternLimits::Month(), cdAll);
}
void TEventListItem::SetDay(const TByteSet& iValue) {
    LockedSet(m_pattern.Day, iValue & TEventPatternLimits::Day(), cdAll);
}
void TEventListItem::SetWeekday(const TByteSet& iValue) {
    LockedSet(m_pattern.Weekday, iValue & TEventPatternLimits::Weekday(), cdAll);
}
void TEventListItem::SetHour(const TByteSet& iValue) {
    LockedSet(m_pattern.Hour, iValue & TEventPatternLimits::Hour(), cdAll);
}
void TEventListItem::SetMinute(const TByteSet& iValue) {
    LockedSet(m_pattern.Minute, iValue & TEventPatternLimits::Minute(), cdAll);
}
void TEventListItem::SetSecond(const TByteSet& iValue) {
    LockedSet(m_pattern.Second, iValue & TEventPatternLimits::Second(), cdAll);
}
void TEventListItem::SetExpiration(TDateTime iValue) {
    LockedSetDateTime(m_pattern.Expiration, iValue, cdAll);
}
// The last execution is not part of the pattern and does not influence the computed time. The
// event list still relies on this call being a change, because that is what moves a fired event on
// to its next time.
void TEventListItem::SetLastExecution(TDateTime iValue) {
    LockedSetDateTime(m_lastExecution, iValue, cdAll);
}
void TEventListItem::SetDescription(const std::string& iValue) {
    LockedSetString(m_description, iValue, cdAll);
}
void TEventListItem::SetRunInAutomation(bool iValue) {
    LockedSetBoolean(m_runInAutomation, iValue, cdAll);
}
void TEventListItem::SetRunInAssist(bool iValue) { LockedSetBoolean(m_runInAssist, iValue, cdAll); }
// The flag lives in the pattern, so a disabled event gets -1 as its next time and the list passes
// over it.
void TEventListItem::SetEnabled(bool iValue) { LockedSetBoolean(m_pattern.Enabled, iValue, cdAll); }

void TEventListItem::IncUpdateState() {
    TPersistentListItem::IncUpdateState();
    // A snapshot taken against the clock at this moment: it stays as it is while the clock runs
    // on, until the next update.
    m_nextExecution = NextEventExecution(m_pattern, Instance()->FakeNow());
}

// Takes over the values directly, without masking the sets again. This item's own Enabled flag and
// last execution stay as they are.
void TEventListItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    // An item of another kind passes on only what the base class copies.
    auto source = Supports<IEventListItem>(iItem);
    if (!source)
        return;
    m_pattern.Year = source->GetYear();
    m_pattern.Month = source->GetMonth();
    m_pattern.Day = source->GetDay();
    m_pattern.Weekday = source->GetWeekday();
    m_pattern.Hour = source->GetHour();
    m_pattern.Minute = source->GetMinute();
    m_pattern.Second = source->GetSecond();
    m_description = source->GetDescription();
    // Copied into this item's own list, so the two items do not share one list object.
    m_actions->Copy(source->GetActions(), true);
    m_runInAutomation = source->GetRunInAutomation();
    m_runInAssist = source->GetRunInAssist();
    m_pattern.Expiration = source->GetExpiration();
}

void TEventListItem::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    // Both flags are stored by presence alone, so they must start out false; otherwise
    // RunInAutomation, which is true in a new item, could never be loaded as false. The actions
    // are likewise emptied first, because an empty list is not saved.
    m_runInAutomation = false;
    m_runInAssist = false;
    m_actions->Clear();
    // A field whose element is absent keeps its value. In a new item that is the default, so an
    // event without an Hour element runs in hour 0. If an element for a plain value appears twice,
    // the later one wins.
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (const TPatternField* field = FindPatternField(name))
            m_pattern.*field->Member = StrToByteSet(child.Text()) & field->Limits();
        else if (name == "Description")
            m_description = child.Text();
        else if (name == "Year")
            m_pattern.Year = StrToInt(child.Text());
        else if (name == "ActionList")
            m_actions->LoadFromXML(child);
        else if (name == "Expiration")
            m_pattern.Expiration = YMDHMSToDateTime(child.Text(), TDateTime());
        else if (name == "LastExecution")
            m_lastExecution = YMDHMSToDateTime(child.Text(), TDateTime());
        else if (name == "RunInAutomation")
            m_runInAutomation = true;
        else if (name == "RunInAssist")
            m_runInAssist = true;
    }
    // Only the exact text "false" disables the event; a missing attribute or other text leaves it
    // enabled.
    m_pattern.Enabled = iXML.GetAttribute("Enabled") != "false";
}

// Leaves out what the loader takes for granted in a new item: a year of 0 or less, flags that are
// off, the enabled state, times not above 0 and an empty action list. The six sets are always
// written.
XmlElement TEventListItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement("Event");
    element.AddElement("Description").SetText(m_description);
    if (m_pattern.Year > 0)
        element.AddElement("Year").SetText(std::to_string(m_pattern.Year));
    for (const TPatternField& field : kPatternFields)
        element.AddElement(field.Name).SetText(ByteSetToStr(m_pattern.*field.Member));
    // An empty element is enough, since the loader looks only at its presence.
    if (m_runInAutomation)
        element.AddElement("RunInAutomation");
    if (m_runInAssist)
        element.AddElement("RunInAssist");
    if (!m_pattern.Enabled)
        element.SetAttribute("Enabled", "false");
    if (m_pattern.Expiration.Value > 0)
        element.AddElement("Expiration").SetText(DateTimeToYMDHMS(m_pattern.Expiration));
    if (m_lastExecution.Value > 0)
        element.AddElement("LastExecution").SetText(DateTimeToYMDHMS(m_lastExecution));
    // Renamed to the element name that DoLoadFromXML looks for.
    if (m_actions->GetCount() > 0)
        element.AppendChild(m_actions->SaveAsXMLRenamed(iDocument, "ActionList", false));
    return element;
}

void TEventListItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPersistentListItem::DoLoad(iSource);
    // Without a source the base class has still had its turn, but the pattern stays untouched.
    if (!iSource)
        return;
    // Masked as in the setters, so stored members outside the limits cannot get into the pattern.
    for (const TPatternField& field : kPatternFields)
        m_pattern.*field.Member = StrToByteSet(iSource->FindString(field.Name, "")) & field.Limits();
}

// Adds the six sets to the object the base class made, under the keys DoLoad reads.
TRef<IPersistentObject> TEventListItem::DoSave() {
    TRef<IPersistentObject> result = TPersistentListItem::DoSave();
    for (const TPatternField& field : kPatternFields)
        result->SetString(field.Name, ByteSetToStr(m_pattern.*field.Member));
    return result;
}

} // namespace kestrova
