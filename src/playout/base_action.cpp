/*
 * Execute opens an update bracket and hands over to the kind's DoExecute, which reaches its
 * playlist through GetPlaybackControl and its texts through ExpandVariables. The four settings go
 * through locked getters and setters, while loading and assigning write the fields directly.
 * Saving leaves out settings at their defaults, so loading has to restore those defaults first. A
 * failed lookup of engine or playlist raises, which ends DoExecute unless the kind catches it.
 */
#include "playout/base_action.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/number_text.h"
#include "core/translate.h"
#include "core/variable_expansion.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseAction)

const TPropertyTable& TBaseAction::Properties() {
    using T = TBaseAction;
    // Built on the first call and shared by all objects of the class, with the base class's table
    // as its parent. Playlist names its default because -1, not 0, means no playlist of its own.
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {
            Property<T>("Title", &T::GetTitle, &T::SetTitle),
            Property<T>("TimeOffset", &T::GetTimeOffset, &T::SetTimeOffset),
            Property<T>("UseVariables", &T::GetUseVariables, &T::SetUseVariables),
            Property<T>("Playlist", &T::GetPlaylist, &T::SetPlaylist).WithDefault(-1),
        });
    return table;
}

std::string TBaseAction::ClassIDFromClassName(std::string_view iClassName) {
    return ClassNameStem(iClassName, "Action");
}

std::string TBaseAction::GetClassTypeDescription() {
    return _("Action");
}

std::string TBaseAction::GetCaption() {
    return GetClass().GetClassDescription();
}

void TBaseAction::Execute(int32_t iPlaylist, int32_t iTimeOffset) {
    TUpdateBracket bracket(this);
    DoExecute(iPlaylist, iTimeOffset);
}

std::string TBaseAction::GetTitle() {
    return LockedGetString(m_title);
}
void TBaseAction::SetTitle(const std::string& iValue) {
    LockedSetString(m_title, iValue, cdAll);
}
int32_t TBaseAction::GetTimeOffset() {
    return LockedGetInteger(m_timeOffset);
}
void TBaseAction::SetTimeOffset(int32_t iValue) {
    LockedSetInteger(m_timeOffset, iValue, cdAll);
}
bool TBaseAction::GetUseVariables() {
    return LockedGetBoolean(m_useVariables);
}
void TBaseAction::SetUseVariables(bool iValue) {
    LockedSetBoolean(m_useVariables, iValue, cdAll);
}
int32_t TBaseAction::GetPlaylist() {
    return LockedGetInteger(m_playlist);
}
void TBaseAction::SetPlaylist(int32_t iValue) {
    LockedSetInteger(m_playlist, iValue, cdAll);
}

TRef<IAction> TBaseAction::CloneAsAction() {
    return SupportsOrRaise<IAction>(Clone());
}

void TBaseAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    // An item that is no action hands over only what the base class takes, and the four fields
    // below keep their values.
    auto source = Supports<IAction>(iItem);
    if (!source)
        return;
    m_title = source->GetTitle();
    m_useVariables = source->GetUseVariables();
    m_timeOffset = source->GetTimeOffset();
    m_playlist = source->GetPlaylist();
}

void TBaseAction::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    // Absent elements mean defaults, so values from an earlier load must not survive.
    m_title.clear();
    m_timeOffset = 0;
    m_useVariables = false;
    m_playlist = -1;
    // Unknown elements are passed over, and the last of several equal ones wins. UseVariables
    // counts by its presence alone, whatever text it holds.
    for (const XmlElement& child : iXML.ChildElements()) {
        std::string name = child.NodeName();
        if (name == "Title")
            m_title = child.Text();
        else if (name == "TimeOffset")
            m_timeOffset = StrToInt(child.Text());
        else if (name == "UseVariables")
            m_useVariables = true;
        else if (name == "Playlist" || name == "PlaybackControl") // the older name
            m_playlist = StrToInt(child.Text());
    }
}

XmlElement TBaseAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = iDocument->CreateElement("Action");
    element.SetAttribute("Class", GetObjectClassID());
    if (!m_title.empty())
        XMLAddTextElement(element, "Title", m_title);
    if (m_timeOffset != 0)
        XMLAddTextElement(element, "TimeOffset", std::to_string(m_timeOffset));
    if (m_useVariables)
        element.AddElement("UseVariables");
    // Any negative playlist is left out, so -3 would come back as -1.
    if (m_playlist >= 0)
        XMLAddTextElement(element, "Playlist", std::to_string(m_playlist));
    return element;
}

TRef<IEngine> TBaseAction::GetEngine() {
    TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine)
        throw Exception(_("No engine attached to instance."));
    return engine;
}

TRef<IPlaybackControl> TBaseAction::GetPlaybackControl(int32_t iPlaylist) {
    // Only -1 falls back to the caller's playlist. With two playlists, Playlist -1 and iPlaylist 1
    // give index 1; Playlist 2 or -2 raises, whatever the caller passed.
    int32_t index = GetPlaylist();
    if (index == -1)
        index = iPlaylist;
    TRef<IEngine> engine = GetEngine();
    if (index < 0 || index >= engine->GetPlaybackControlCount())
        throw Exception(Format(_("Invalid playlist %d"), index));
    return engine->GetPlaybackControl(index);
}

std::string TBaseAction::ExpandVariables(const std::string& iText, int32_t iTimeOffset) {
    // With 30 from the caller and 60 of its own, the action expands for 90 seconds after FakeNow.
    // The cast makes the sum a double, so two large offsets cannot overflow int32_t.
    if (!GetUseVariables())
        return iText;
    // Seconds are added as a fraction of a day.
    TDateTime when = Instance()->FakeNow() +
                     TDateTime((static_cast<double>(iTimeOffset) + GetTimeOffset()) / kSecondsPerDay);
    return ::kestrova::ExpandVariables(iText, Instance(), nullptr, 0.0, when, "");
}

void TBaseAction::StartPlayback(IPlaybackControl& iControl, bool iWasPlaying) {
    if (iWasPlaying)
        iControl.AutomationNext();
    else
        iControl.AutomationPlay();
}

} // namespace kestrova
