/*
 * Keeps the common part of a template slot and the list that holds the slots, and converts slots
 * to and from template XML. For a stored slot TDBTemplate reads the class ID, maps older IDs to
 * today's and creates the matching kind, and the slot takes its fields from the element in
 * DoLoadFromXML. The kinds call the DoAssign, DoLoadFromXML and DoSaveAsXML of the base item
 * before they handle their own fields. Fixed times go through a pair of functions that write one
 * form and read several.
 */
#include "db/templates/db_template.h"

#include "core/enum_names.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/module_lookup.h"
#include "core/number_text.h"
#include "core/translate.h"

#include <cctype>
#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseDBTemplateItem)
KESTROVA_CLASS_IMPL(TDBTemplate)

namespace {

// The digits of text[at, at + count) as a number; false when one is no digit.
bool DBTemplateDigits(const std::string& text, size_t at, size_t count, int& oValue) {
    // Checked first, so that text[i] stays within the text. The callers here ask for two digits at
    // most, which keeps oValue far from overflow. After a false result oValue may hold part of a
    // number.
    if (at + count > text.size())
        return false;
    oValue = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        oValue = oValue * 10 + (text[i] - '0');
    }
    return true;
}

TDateTime DBTemplateTimeOfDay(int hour, int minute, int second) {
    TDateTime value;
    // A field out of range, such as minute 75, ends as 0 and raises nothing.
    return TryEncodeTime(hour, minute, second, 0, value) ? value : TDateTime(0);
}

// The long time forms of older installations: one or two digits per field, ":" or "." between
// them, seconds optional, and an optional "AM"/"PM" after a blank.
TDateTime DBTemplateLocaleTime(std::string text) {
    int hourShift = -1; // -1: 24-hour form
    auto endsWith = [&](const char* suffix) {
        size_t n = std::char_traits<char>::length(suffix);
        if (text.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
                return false;
        return true;
    };
    if (endsWith("AM") || endsWith("PM")) {
        hourShift = endsWith("PM") ? 12 : 0;
        text.resize(text.size() - 2);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    int fields[3] = {0, 0, 0};
    int count = 0;
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // An empty field ends the parse as well, as in "7:" or an empty text. The index count
        // stays below 3 here, because the check further down returns before a fourth field is
        // read.
        if (end == at || end - at > 2 || !DBTemplateDigits(text, at, end - at, fields[count]))
            return TDateTime(0);
        ++count;
        if (end == text.size())
            break;
        // Another field must follow a separator, and there are three at most.
        if (count == 3 || (text[end] != ':' && text[end] != '.'))
            return TDateTime(0);
        at = end + 1;
    }
    // An hour alone is no time, while "7:05" is enough and leaves the seconds at 0.
    if (count < 2)
        return TDateTime(0);
    int hour = fields[0];
    if (hourShift >= 0) {
        if (hour < 1 || hour > 12)
            return TDateTime(0);
        // 12 counts as hour 0 of its half day: "12:30 AM" gives 12 % 12 + 0 = 0, "12:30 PM" gives
        // 0 + 12 = 12, and "2:05 PM" gives 2 + 12 = 14.
        hour = hour % 12 + hourShift;
    }
    return DBTemplateTimeOfDay(hour, fields[1], fields[2]);
}

} // namespace

// Today's IDs pass through unchanged. A slot read under an older ID is saved under the new one, as
// DoSaveAsXML writes the ID of the slot's actual class.
std::string ConvertLegacyDBTemplateItemClassID(const std::string& iClassID) {
    if (iClassID.empty())
        return "Random";
    if (iClassID == "AllFromCategory")
        return "AllFromSubPlaylist";
    if (iClassID == "NextFromCategory")
        return "NextFromSubPlaylist";
    if (iClassID == "CategoryContainer")
        return "SubPlaylistContainer";
    return iClassID;
}

std::string DBTemplateFixTimeToStr(TDateTime iValue) {
    // Only the time of day counts; rounded to the second like the text it is shown as.
    double dayFraction = iValue.Value - std::floor(iValue.Value);
    // The remainder takes a time that rounds up to midnight back to the start of the day: 0.999999
    // of a day is about 86399.9 seconds, rounds to 86400 and gives "00:00:00" instead of
    // "24:00:00".
    int64_t seconds = std::llround(dayFraction * kSecondsPerDay) % 86400;
    return Format("%.2d:%.2d:%.2d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

TDateTime StrToDBTemplateFixTime(const std::string& iText) {
    int hour = 0, minute = 0, second = 0;
    // Text in the stored form is settled here even when a field is out of range: "25:00:00" gives
    // 0 and is not tried again. Other text, such as "9:05 PM", goes on to the locale reader.
    if (iText.size() == 8 && iText[2] == ':' && iText[5] == ':' &&
        DBTemplateDigits(iText, 0, 2, hour) && DBTemplateDigits(iText, 3, 2, minute) &&
        DBTemplateDigits(iText, 6, 2, second))
        return DBTemplateTimeOfDay(hour, minute, second);
    return DBTemplateLocaleTime(iText);
}

// TBaseDBTemplateItem

const TPropertyTable& TBaseDBTemplateItem::Properties() {
    using T = TBaseDBTemplateItem;
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {
            Property<T>("Fixed", &T::GetFixed, &T::SetFixed),
            Property<T>("Optional", &T::GetOptional, &T::SetOptional),
            Property<T>("Timing", &T::GetTiming, &T::SetTiming),
            Property<T>("FixTime", &T::GetFixTime, &T::SetFixTime),
            Property<T>("Opener", &T::GetOpener, &T::SetOpener),
            Property<T>("Closer", &T::GetCloser, &T::SetCloser),
            Property<T>("OpenerCloserContainer", &T::GetOpenerCloserContainer,
                        &T::SetOpenerCloserContainer),
        });
    return table;
}

std::string TBaseDBTemplateItem::GetClassTypeDescription() {
    return _("Hour template item");
}

// The fields are written directly and not through the setters, so no change flags are added for
// them here. A source that is no template item passes on just what the parent class copies.
void TBaseDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    auto source = Supports<IDBTemplateItem>(iItem);
    if (!source)
        return;
    m_fixed = source->GetFixed();
    m_optional = source->GetOptional();
    m_timing = source->GetTiming();
    m_fixTime = source->GetFixTime();
    m_opener = source->GetOpener();
    m_closer = source->GetCloser();
    m_openerCloserContainer = source->GetOpenerCloserContainer();
}

void TBaseDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    m_fixed = iXML.GetAttribute("Fixed") == "1";
    m_optional = iXML.GetAttribute("Optional") == "1";
    m_openerCloserContainer = iXML.GetAttribute("OpenerCloserContainer") == "1";
    // A missing or unknown timing leaves the current one in place, unlike the other attributes,
    // which fall back to false or 0.
    m_timing = StrToTiming(iXML.GetAttribute("Timing"), m_timing);
    m_fixTime = StrToDBTemplateFixTime(iXML.GetAttribute("FixTime"));
    m_opener = SafeStrToInt(iXML.GetAttribute("Opener"), 0);
    m_closer = SafeStrToInt(iXML.GetAttribute("Closer"), 0);
    // Older templates kept the two flags as child elements with "on" or "off".
    for (const XmlElement& child : iXML.ChildElements()) {
        // Read after the attributes, so a child element overrules the attribute of the same name.
        // Text other than "on" reads as false.
        if (child.NodeName() == "Fixed")
            m_fixed = child.Text() == "on";
        else if (child.NodeName() == "Optional")
            m_optional = child.Text() == "on";
    }
}

XmlElement TBaseDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement("DBTemplateItem");
    element.SetAttribute("Class", GetClass().GetClassID());
    if (m_fixed)
        element.SetAttribute("Fixed", "1");
    if (m_optional)
        element.SetAttribute("Optional", "1");
    if (m_timing != timNormal)
        element.SetAttribute("Timing", TimingToStr(m_timing));
    // The time is stored for hard and soft timing alone, so a slot with another timing has 0 after
    // loading.
    if (m_timing == timHard || m_timing == timSoft)
        element.SetAttribute("FixTime", DBTemplateFixTimeToStr(m_fixTime));
    if (m_opener > 0)
        element.SetAttribute("Opener", std::to_string(m_opener));
    if (m_closer > 0)
        element.SetAttribute("Closer", std::to_string(m_closer));
    if (m_openerCloserContainer)
        element.SetAttribute("OpenerCloserContainer", "1");
    return element;
}

// TDBTemplate

const TPropertyTable& TDBTemplate::Properties() {
    static const TPropertyTable table(
        &TPersistentList::Properties(),
        {
            Property<TDBTemplate>("ID", &TDBTemplate::GetID, &TDBTemplate::SetID),
            Property<TDBTemplate>("Name", &TDBTemplate::GetName, &TDBTemplate::SetName),
            Property<TDBTemplate>("Description", &TDBTemplate::GetDescription,
                                  &TDBTemplate::SetDescription),
        });
    return table;
}

TRef<IDBTemplateItem> TDBTemplate::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IDBTemplateItem>(GetListItem(iIndex));
}

std::string TDBTemplate::GetItemClassFromXML(const XmlElement& iXML) {
    return ConvertLegacyDBTemplateItemClassID(iXML.GetAttribute("Class"));
}

// Takes the first class whose ID matches exactly and passes over null entries. The ID has been
// through GetItemClassFromXML when it comes from XML, so older names need no case here.
TRef<IPersistentListItem> TDBTemplate::CreateItemOfClass(const TFactoryClassList& classes,
                                                         const std::string& classID) {
    for (const auto& factoryClass : classes)
        if (factoryClass && factoryClass->GetClassID() == classID)
            return SupportsOrRaise<IPersistentListItem>(factoryClass->CreateInstance(Instance()));
    return nullptr;
}

// The ID is left out, so the target keeps its own. The members are set directly, hence the
// explicit change flags. A source that is a list but no template changes nothing here.
void TDBTemplate::CopyNameAndDescription(const TRef<IInterface>& iSource) {
    if (auto source = Supports<IDBTemplate>(iSource)) {
        m_name = source->GetName();
        m_description = source->GetDescription();
        AddChangeFlags(cdAll);
    }
}

void TDBTemplate::AssignItems(const TRef<IBaseList>& iValue) {
    TPersistentList::AssignItems(iValue);
    CopyNameAndDescription(TRef<IInterface>(iValue));
}

// Name and description are copied whatever iWithMetadata says; the flag is just handed to the
// parent.
void TDBTemplate::DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) {
    TPersistentList::DoCopy(iValue, iWithMetadata);
    CopyNameAndDescription(TRef<IInterface>(iValue));
}

} // namespace kestrova
