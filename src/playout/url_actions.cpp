/*
 * Implements actions that bring a stream URL into a playout playlist as an item. One base holds
 * the URL and a title, and the next adds a duration and the insertion that the stream kinds share.
 * InsertStream works inside the control's update bracket: it notes the playing state and the next
 * index, has BuildItem create the item, inserts it and starts playback if asked. The duration
 * decides which class of item is built.
 */
#include "playout/url_actions.h"

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "playlist/infinite_stream_playlist_item.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseURLAction)
KESTROVA_CLASS_IMPL(TBaseStreamAction)
KESTROVA_CLASS_IMPL(TPlayStreamAction)
KESTROVA_CLASS_IMPL(TInsertStreamAction)

// TBaseURLAction

const TPropertyTable& TBaseURLAction::Properties() {
    using T = TBaseURLAction;
    // Extends the table of TBaseAction, and TBaseStreamAction extends this one in turn, so a
    // stream action offers URL, ItemTitle and Duration together with the base properties.
    static const TPropertyTable table(&TBaseAction::Properties(),
                                      {
                                          Property<T>("URL", &T::GetURL, &T::SetURL),
                                          Property<T>("ItemTitle", &T::GetItemTitle, &T::SetItemTitle),
                                      });
    return table;
}

std::string TBaseURLAction::GetURL() {
    return LockedGetString(m_url);
}
void TBaseURLAction::SetURL(const std::string& iValue) {
    LockedSetString(m_url, iValue, cdAll);
}
std::string TBaseURLAction::GetItemTitle() {
    return LockedGetString(m_itemTitle);
}
void TBaseURLAction::SetItemTitle(const std::string& iValue) {
    LockedSetString(m_itemTitle, iValue, cdAll);
}

void TBaseURLAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::DoAssign(iItem);
    // Tested by interface and not by class, so the URL and title can come from another kind of
    // action as long as it implements IURLAction.
    if (auto source = Supports<IURLAction>(iItem)) {
        m_url = source->GetURL();
        m_itemTitle = source->GetItemTitle();
    }
}

void TBaseURLAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseAction::DoLoadFromXML(iXML);
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "URL")
            m_url = child.Text();
        else if (name == "ItemTitle")
            m_itemTitle = child.Text();
    }
}

XmlElement TBaseURLAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseAction::DoSaveAsXML(iDocument);
    XMLAddTextElement(element, "URL", m_url);
    // The title is optional in the file, whereas the URL element is added without a test.
    if (!m_itemTitle.empty())
        XMLAddTextElement(element, "ItemTitle", m_itemTitle);
    return element;
}

// TBaseStreamAction

const TPropertyTable& TBaseStreamAction::Properties() {
    using T = TBaseStreamAction;
    static const TPropertyTable table(
        &TBaseURLAction::Properties(),
        {Property<T>("Duration", &T::GetDuration, &T::SetDuration)});
    return table;
}

std::string TBaseStreamAction::GetClassCategory() {
    return _("Stream");
}

std::string TBaseStreamAction::GetCaption() {
    const std::string title = GetItemTitle();
    // An untitled stream is shown by its URL, so the parentheses are empty only when both texts
    // are.
    return Format("%s (%s)", TBaseAction::GetCaption(), title.empty() ? GetURL() : title);
}

double TBaseStreamAction::GetDuration() {
    return LockedGetDouble(m_duration);
}
void TBaseStreamAction::SetDuration(double iValue) {
    LockedSetDouble(m_duration, iValue, cdAll);
}

void TBaseStreamAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseURLAction::DoAssign(iItem);
    if (auto source = Supports<IStreamAction>(iItem))
        m_duration = source->GetDuration();
}

// The duration is stored as time text and not as a plain number. StrToTimeValue here and
// TimeValueToStr in DoSaveAsXML form a pair and have to change together.
void TBaseStreamAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseURLAction::DoLoadFromXML(iXML);
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Duration")
            m_duration = StrToTimeValue(Instance(), child.Text());
}

XmlElement TBaseStreamAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseURLAction::DoSaveAsXML(iDocument);
    // A duration of 0 stands for a stream without a set length and is expressed by leaving the
    // element out.
    if (m_duration > 0)
        XMLAddTextElement(element, "Duration", TimeValueToStr(Instance(), m_duration));
    return element;
}

TRef<IPlaylistItem> TBaseStreamAction::BuildItem(int32_t iTimeOffset) {
    // Read once, so the choice of the item class and the value given to SetDuration agree even if
    // the property is changed meanwhile.
    const double duration = GetDuration();
    TRef<IURLPlaylistItem> item;
    if (duration != 0) {
        // The factory is needed for the item with a duration only; the infinite item below is
        // created directly and works without one.
        IFactory* factory = Instance()->GetFactory();
        if (!factory)
            throw Exception(_("No factory"));
        TRef<IStreamPlaylistItem> stream = factory->CreateStreamPlaylistItem();
        stream->SetDuration(duration);
        item = stream;
    } else {
        item = TRef<IURLPlaylistItem>(New<TInfiniteStreamPlaylistItem>(Instance()).get());
    }
    // Variables are expanded for this item alone, and the action keeps its URL as written. The
    // title is passed on without expansion.
    item->SetURL(ExpandVariables(GetURL(), iTimeOffset));
    item->SetTitle(GetItemTitle());
    return item;
}

void TBaseStreamAction::InsertStream(int32_t iPlaylist, int32_t iTimeOffset, bool iStart) {
    TRef<IPlaybackControl> control = GetPlaybackControl(iPlaylist);
    TUpdateBracket bracket(control.get());
    // Has to be read before the insertion and the start, since StartPlayback needs the state from
    // before. Without iStart the control is not asked and the value stays unused.
    const bool wasPlaying = iStart && control->IsPlaying();
    const int32_t index = control->GetNextIndex();
    // Built before the playlist is changed, so an exception from BuildItem, such as the one for a
    // missing factory, leaves the entries as they were.
    TRef<IPlaylistItem> item = BuildItem(iTimeOffset);
    // A next index of -1 becomes 0 and puts the item at the front.
    control->Insert(std::max(index, 0), IBaseList::TItem(item.get()));
    if (iStart)
        StartPlayback(*control, wasPlaying);
}

std::string TPlayStreamAction::GetClassDescription() {
    return _("Play stream");
}

std::string TInsertStreamAction::GetClassDescription() {
    return _("Insert stream");
}

} // namespace kestrova
