/*
 * Wraps an inner playlist as a single playlist item. Changes inside arrive as messages from the
 * playlist; once they have raised kContentChanged, IncUpdateState recomputes the duration and
 * Start Next from the content. The playlist is created in the constructor, observed from
 * AfterConstruction on and detached in BeforeDestruction. Assigning, loading and saving run the
 * base step first and then handle the playlist and the inner fade duration.
 */
#include "playlist/container_playlist_item.h"

#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "playlist/multi_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TContainerPlaylistItem)

std::string TContainerPlaylistItem::GetClassDescription() {
    return _("Container");
}

TContainerPlaylistItem::TContainerPlaylistItem(const TInstanceRef& iInstance)
    : TAggregatedPlaylistItem(iInstance) {
    // The playlist takes over the item's mutex and the reference to its cue data list, so the base
    // constructor must have made both by now.
    m_playlist = NewWithSharedLock<TContainerPlaylist>(TRef<IMutex>(Mutex()), iInstance,
                                                       static_cast<IPlaylistItem*>(this),
                                                       GetCueData());
}

void TContainerPlaylistItem::AfterConstruction() {
    TAggregatedPlaylistItem::AfterConstruction();
    {
        TUpdateBracket bracket(this);
        SetItemType(pitContainer);
    }
    m_playlist->AddObserver(GetMessageHandle());
}

// The playlist may outlive the item, since GetPlaylist hands out references. It knows its owner by
// a plain pointer, so ReleaseOwner has to run before the item goes. The observer is removed only
// while there is a queue.
void TContainerPlaylistItem::BeforeDestruction() {
    MarkClosed();
    if (m_playlist) {
        if (Queue())
            m_playlist->RemoveObserver(GetMessageHandle());
        m_playlist->ReleaseOwner();
    }
    TAggregatedPlaylistItem::BeforeDestruction();
}

TRef<IPlaylist> TContainerPlaylistItem::GetPlaylist() {
    TReadBracket lock(this);
    return TRef<IPlaylist>(m_playlist.get());
}

// Without this capability, TCueablePlaylistItem::DoAssign does not copy the cue data of a
// container source; copying the inner playlist creates them anew through its insert hook.
TPlaylistItemCapabilities TContainerPlaylistItem::GetCapabilities() {
    return TAggregatedPlaylistItem::GetCapabilities().Exclude(picPersistentCueData);
}

TRegions TContainerPlaylistItem::GetRegions(TRegion iDefault) {
    TReadBracket lock(this);
    return m_playlist->GetRegions(iDefault);
}

// The result refers to the live inner playlist, not to a copy of it.
TRef<IMultiPlaylist> TContainerPlaylistItem::CreateAggregatedItems() {
    auto items = New<TMultiPlaylist>(Instance());
    items->AddPlaylist(GetPlaylist(), 0, true, 0, 0, 0);
    return TRef<IMultiPlaylist>(items.get());
}

void TContainerPlaylistItem::HandleMessage(const TMessageRef& iMessage) {
    TAggregatedPlaylistItem::HandleMessage(iMessage);
    // The base class sees every message first; messages from other senders must not count as a
    // change of the content.
    if (iMessage->GetSender() == m_playlist->GetObjectID())
        HandleContentMessage(iMessage);
}

void TContainerPlaylistItem::IncUpdateState() {
    TAggregatedPlaylistItem::IncUpdateState();
    if (!(ChangeFlags() & kContentChanged))
        return;
    // Start Next is set only when the inner playlist effectively ends at another time than its
    // full duration. With a duration of 600 and an effective duration of 590 it becomes 590; with
    // 600 and 600 it becomes 0, which the end calculations treat as not set.
    const TTimeValue duration = m_playlist->GetDuration();
    const TTimeValue effective = m_playlist->GetEffectiveDuration();
    SetDuration(duration);
    SetCuePosition(ptStartNext, effective != duration ? effective : 0.0);
}

void TContainerPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoAssign(iItem);
    auto source = Supports<IContainerPlaylistItem>(iItem);
    // Assigning the item to itself stops here, before the playlist would be copied onto itself. A
    // source of another kind leaves the inner playlist and both fades as the base class left them.
    if (!source || source.get() == static_cast<IContainerPlaylistItem*>(this))
        return;
    m_playlist->Copy(source->GetPlaylist(), true);
    SetFadeDuration(source->GetFadeDuration());
    m_innerFadeDuration = source->GetInnerFadeDuration();
}

// The level object lives until the method returns, so it spans the loading of containers inside
// this one.
void TContainerPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoLoadFromXML(iXML);
    // Cleared before the children are read, so an element without a playlist leaves the container
    // empty. A missing "InnerFadeDuration" keeps the current value instead.
    m_playlist->Clear();
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == m_playlist->GetXMLNodeName())
            m_playlist->LoadFromXML(child);
        else if (name == "InnerFadeDuration")
            m_innerFadeDuration = StrToTimeValue(Instance(), child.Text());
    }
}

void TContainerPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TNestingLevel level;
    TAggregatedPlaylistItem::DoLoad(iSource);
    // The base class is called even for a null source; the container's own values then stay as
    // they are. A source without "InnerFadeDuration" or "Playlist" likewise keeps the current one.
    if (!iSource)
        return;
    m_innerFadeDuration = iSource->FindNumber("InnerFadeDuration", m_innerFadeDuration);
    TRef<IPersistentObject> playlist;
    if (iSource->FindObject("Playlist", playlist))
        m_playlist->Load(TRef<IPersistentStorage>(playlist.get()));
}

XmlElement TContainerPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                       TPlaylistItemDataFilter iFilter) {
    // The filter reaches only the base class; the playlist and the inner fade are written whatever
    // it says. DoLoadFromXML finds both by name, so their order does not matter to it.
    XmlElement element = TAggregatedPlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    element.AppendChild(m_playlist->SaveAsXML(iDocument, false));
    XMLAddTextElement(element, "InnerFadeDuration", TimeValueToStr(Instance(), m_innerFadeDuration));
    return element;
}

TRef<IPersistentObject> TContainerPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TAggregatedPlaylistItem::DoSaveFiltered(iFilter);
    result->SetNumber("InnerFadeDuration", m_innerFadeDuration);
    // "Playlist" is left out when the saved form is no IPersistentObject, and DoLoad accepts that.
    if (auto playlist = Supports<IPersistentObject>(m_playlist->Save()))
        result->SetObject("Playlist", playlist);
    return result;
}

} // namespace kestrova
