/*
 * Extends the cue data item with a title and a list of artists. The list lives behind an adapter
 * that is handed out to callers and uses the track's mutex, so edits made through it are reported
 * as changes of the track. The track's own reading methods go to the list directly, under the
 * lock.
 */
#include "playlist/cue_data/track_cue_data_item.h"

#include "core/strings_adapter.h"
#include "core/translate.h"
#include "playlist/internal/item_texts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TTrackCueDataItem)

const TPropertyTable& TTrackCueDataItem::Properties() {
    using T = TTrackCueDataItem;
    static const TPropertyTable table(&TBaseCueDataItem::Properties(),
                                      {
                                          Property<T>("Artists", &T::GetArtists),
                                          Property<T>("Title", &T::GetTitle, &T::SetTitle),
                                      });
    return table;
}

TTrackCueDataItem::TTrackCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition)
    : TBaseCueDataItem(iInstance, iPosition) {
    // An edit of the list itself is a change of the track.
    m_artistsList->OnChange = [this](TStringListEx&) {
        // The bracket makes the flag part of an update of the track, just as a setter call would.
        // The callback captures the plain this pointer, which is why BeforeDestruction has to
        // clear it.
        TUpdateBracket bracket(this);
        AddChangeFlags(cdAll);
    };
    m_artists = TStringsAdapter::CreateWrapper(m_artistsList, TRef<IMutex>(Mutex()));
}

void TTrackCueDataItem::BeforeDestruction() {
    {
        // An adapter handed out may outlive the track; its changes must not reach it any more.
        TWriteLock lock(Mutex());
        m_artistsList->OnChange = nullptr;
    }
    TBaseCueDataItem::BeforeDestruction();
}

std::string TTrackCueDataItem::GetClassDescription() {
    return _("Track Marker");
}

// Takes the lock itself, unlike DoGetParameters, which relies on GetParameters for it.
std::string TTrackCueDataItem::GetArtistsString() {
    TReadBracket lock(this);
    return JoinArtists(*m_artistsList);
}

void TTrackCueDataItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseCueDataItem::DoAssign(iItem);
    auto source = Supports<ITrackCueDataItem>(iItem);
    // Assigning a track to itself must stop here, or the artists would be assigned from their own
    // list.
    if (!source || source.get() == static_cast<ITrackCueDataItem*>(this))
        return;
    m_artists->Assign(source->GetArtists());
    m_title = source->GetTitle();
}

void TTrackCueDataItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseCueDataItem::DoLoadFromXML(iXML);
    // Both values are emptied first, so a track stored without artists or title does not keep old
    // ones. Several "Artist" children are added in their order in the element.
    m_artists->Clear();
    m_title.clear();
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "Artist")
            m_artists->Add(child.Text());
        else if (name == "Title")
            m_title = child.Text();
    }
}

XmlElement TTrackCueDataItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseCueDataItem::DoSaveAsXML(iDocument);
    for (int32_t i = 0; i < m_artistsList->Count(); ++i)
        XMLAddTextElement(element, "Artist", m_artistsList->Get(i));
    // Leaving out an empty title loses nothing, since loading starts from an empty one.
    if (!m_title.empty())
        XMLAddTextElement(element, "Title", m_title);
    return element;
}

std::string TTrackCueDataItem::DoGetParameters() {
    std::string result = JoinArtists(*m_artistsList);
    if (!m_title.empty()) {
        // The separator needs both parts: artists "A" and title "B" give "A - B", a title alone
        // gives "B", artists alone give "A", and neither gives an empty text.
        if (!result.empty())
            result += " - ";
        result += m_title;
    }
    return result;
}

} // namespace kestrova
