/*
 * Implements what every playlist entry has in common: its data, copying from another entry, and
 * reporting changes to observers. Changes to the artist and attribute lists and to the icon data
 * are flagged directly, while envelope changes arrive as messages and are compared with the last
 * state seen. Icon data and action lists are made on first use, so internal code looks at them
 * through IfMade when it must not create them. Construction ends in AfterConstruction;
 * BeforeDestruction cuts the links from parts that others may still hold. Playing and cueing calls
 * raise until a subclass overrides them.
 */
#include "playlist/playlist_item.h"

#include "core/contracts/playlist_item_kinds.h"

#include "core/contracts/factory.h"
#include "core/format.h"
#include "core/translate.h"
#include "playlist/envelope.h"
#include "playlist/internal/item_texts.h"
#include "playlist/playlist_item_icon_data.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistItem)

const TPropertyTable& TPlaylistItem::Properties() {
    using T = TPlaylistItem;
    // Built once, on the first call, and chained to the inherited table. The property "ID" is the
    // database ID, not the unique ID that a playlist gives its entries.
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {
            Property<T>("Title", &T::GetTitle, &T::SetTitle),
            Property<T>("Comment", &T::GetComment, &T::SetComment),
            Property<T>("Duration", &T::GetDuration, &T::SetDuration),
            Property<T>("EndType", &T::GetEndType, &T::SetEndType),
            Property<T>("Database", &T::GetDatabase, &T::SetDatabase),
            Property<T>("ID", &T::GetDatabaseID, &T::SetDatabaseID),
            Property<T>("ExternalID", &T::GetExternalID, &T::SetExternalID),
            Property<T>("IconFilename", &T::GetIconFilename, &T::SetIconFilename),
        });
    return table;
}

std::string TPlaylistItem::GetClassTypeDescription() {
    return _("Playlist item type");
}

TPlaylistItem::TPlaylistItem(const TInstanceRef& iInstance) : TPersistentListItem(iInstance) {
    SetChangeMessage("PLAYLISTITEM_CHANGE");
    // A direct change of either list is reported as the item's own change.
    auto listChanged = [this](TStringListEx&) {
        TUpdateBracket bracket(this);
        AddChangeFlags(kDataChanged);
    };
    m_artistsList->OnChange = listChanged;
    m_attributesList->OnChange = listChanged;
    const TRef<IMutex> lock(Mutex());
    m_artists = TStringsAdapter::CreateWrapper(m_artistsList, lock);
    m_attributes = TStringsAdapter::CreateWrapper(m_attributesList, lock);
    m_partsLock = lock;
    m_envelope = New<TEnvelope>(iInstance, 0.0f, 0.0f);
    // Nothing needs the factory yet, but checking here makes a missing one fail when the item is
    // created and not at the first request for actions.
    if (!iInstance->GetFactory())
        throw ELogicError("TPlaylistItem: the instance has no factory to create action lists");
}

namespace {
// The factory may be gone by the time a list is first asked for (a program closing down).
TRef<IActionList> NewItemActionList(const TInstanceRef& instance) {
    IFactory* factory = instance ? instance->GetFactory() : nullptr;
    if (!factory)
        throw ELogicError("TPlaylistItem: the instance has no factory to create action lists");
    return factory->CreateActionList();
}
} // namespace

// Asking is enough to create the list. Code that only wants to know whether there are actions uses
// m_startActions.IfMade().
IActionList* TPlaylistItem::StartActions() {
    return m_startActions.Get([this] { return NewItemActionList(Instance()); });
}

IActionList* TPlaylistItem::StopActions() {
    return m_stopActions.Get([this] { return NewItemActionList(Instance()); });
}

TPlaylistItemIconData* TPlaylistItem::IconData() {
    return m_iconData.Get(
        [this] { return NewWithSharedLock<TPlaylistItemIconData>(m_partsLock, Instance(), this); });
}

void TPlaylistItem::ClearMadeParts() {
    if (TPlaylistItemIconData* icon = m_iconData.IfMade())
        icon->Clear();
    if (IActionList* actions = m_startActions.IfMade())
        actions->Clear();
    if (IActionList* actions = m_stopActions.IfMade())
        actions->Clear();
}

// The title names the most derived class, which the constructor cannot see yet.
void TPlaylistItem::AfterConstruction() {
    // Written straight to the member: an initial title is not a change to report.
    m_title = GetClass().GetClassDescription();
    TPersistentListItem::AfterConstruction();
    // Whatever happened to the envelope during construction counts as seen.
    m_envelopeStateSeen = m_envelope->GetUpdateState();
}

void TPlaylistItem::ObserveEnvelope() {
    // GetVolumeEnvelope holds only a read bracket, so several threads can arrive here together;
    // call_once lets one of them register the item. If AddObserver throws, the next caller tries
    // again.
    std::call_once(m_envelopeObserved, [this] {
        m_envelope->AddObserver(GetMessageHandle());
        // Set after AddObserver has succeeded. The release pairs with the acquire in
        // BeforeDestruction, which removes the observer only if it sees this flag.
        m_observingEnvelope.store(true, std::memory_order_release);
    });
}

void TPlaylistItem::NoteEnvelopeState() {
    m_envelopeStateSeen = m_envelope->GetUpdateState();
}

void TPlaylistItem::BeforeDestruction() {
    MarkClosed();
    {
        // Adapters handed out may outlive the item; their changes must not reach it any more.
        TWriteLock lock(Mutex());
        m_artistsList->OnChange = nullptr;
        m_attributesList->OnChange = nullptr;
    }
    // An item whose envelope was never handed out has not registered and has nothing to remove.
    if (m_envelope && Queue() && m_observingEnvelope.load(std::memory_order_acquire))
        m_envelope->RemoveObserver(GetMessageHandle());
    // The icon data was given this item when it was made and can be held by others for longer, so
    // it has to let go of the item now.
    if (TPlaylistItemIconData* icon = m_iconData.IfMade())
        icon->ReleaseItem();
    TPersistentListItem::BeforeDestruction();
}

std::unique_ptr<TMessageQueue> TPlaylistItem::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

// Only the envelope talks to an item; the inherited handling is not wanted here.
void TPlaylistItem::HandleMessage(const TMessageRef& iMessage) {
    if (iMessage->GetMessageType() != "ENVELOPE_CHANGE")
        return;
    // Compares with the envelope's present state, not with anything in the message, so queued
    // messages collapse. If the state seen is 4 and two changes have brought it to 6, the first
    // message reports and notes 6, and the second finds 6 and reports nothing.
    const int32_t state = m_envelope->GetUpdateState();
    if (state != m_envelopeStateSeen) {
        m_envelopeStateSeen = state;
        AddChangeFlags(kEnvelopeChanged);
    }
}

void TPlaylistItem::IconDataChanged() {
    TUpdateBracket bracket(this);
    AddChangeFlags(kIconChanged);
}

std::string TPlaylistItem::GetArtistsString() {
    TReadBracket lock(this);
    return JoinArtists(*m_artistsList);
}

TRef<IEnvelope> TPlaylistItem::GetVolumeEnvelope() {
    TReadBracket lock(this);
    // Must come before the envelope is handed out, or a change made by the receiver could go
    // unreported.
    ObserveEnvelope();
    return TRef<IEnvelope>(m_envelope.get());
}

TRef<IInlineData> TPlaylistItem::GetIconData() {
    TReadBracket lock(this);
    return TRef<IInlineData>(IconData());
}

std::string TPlaylistItem::GetSummary() {
    return Format("%s (%s)", GetClass().GetClassDescription().c_str(), GetTitle().c_str());
}

// Decided by the interface the object supports, so a subclass that implements IFilePlaylistItem
// needs no override.
bool TPlaylistItem::IsFile() {
    return Supports<IFilePlaylistItem>(this) != nullptr;
}

// Raises instead of returning null; ask IsFile first where the kind of item is not known.
TRef<IFilePlaylistItem> TPlaylistItem::AsFile() {
    auto file = Supports<IFilePlaylistItem>(this);
    if (!file)
        throw EIntfCastError(_("Interface not supported"));
    return file;
}

std::string TPlaylistItem::GetFilteredXML(TPlaylistItemDataFilter iFilter) {
    TReadBracket lock(this);
    auto document = XmlDocument::Create();
    // SaveAsFilteredXML takes the read bracket again inside this one, so the code relies on read
    // brackets nesting.
    document->SetDocumentElement(SaveAsFilteredXML(document, iFilter));
    return XMLToUTF8Text(document, ofNone);
}

XmlElement TPlaylistItem::SaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                            TPlaylistItemDataFilter iFilter) {
    TReadBracket lock(this);
    return DoSaveAsFilteredXML(iDocument, iFilter);
}

void TPlaylistItem::Assign(const TRef<IPersistentListItem>& iItem) {
    TUpdateBracket bracket(this);
    // A null source raises before anything is copied.
    if (!iItem)
        throw EIntfCastError(_("Interface not supported"));
    DoAssign(iItem);
    // DoAssign writes most members directly, without their setters, so this one flag reports them
    // together.
    AddChangeFlags(cdAll);
}

void TPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::DoAssign(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    // A source that is no playlist item gives only the inherited part. Assigning an item to itself
    // must stop here, because clearing the envelope below would also empty the source.
    if (!source || source.get() == static_cast<IPlaylistItem*>(this))
        return;
    m_title = source->GetTitle();
    m_artists->Assign(source->GetArtists());
    m_comment = source->GetComment();
    m_itemType = source->GetItemType();
    m_duration = source->GetDuration();
    m_color = source->GetColor();
    m_colored = source->GetColored();
    m_endType = source->GetEndType();
    m_database = source->GetDatabase();
    m_databaseID = source->GetDatabaseID();
    m_externalID = source->GetExternalID();
    m_persistentDatabaseID = m_databaseID;
    m_attributes->Assign(source->GetAttributes());
    m_options = source->GetOptions();
    m_timing = source->GetTiming();
    m_fixTime = source->GetFixTime();
    // New points of this envelope, so that they lock with it.
    TRef<IEnvelope> envelope = source->GetVolumeEnvelope();
    {
        TUpdateBracket envelopeBracket(m_envelope.get());
        m_envelope->Clear();
        for (int32_t i = 0, count = envelope->GetCount(); i < count; ++i) {
            TRef<IEnvelopePoint> point = envelope->GetItem(i);
            m_envelope->AddPoint(point->GetPosition(), point->GetValue(), point->GetTag());
        }
    }
    NoteEnvelopeState(); // Assign reports every change
    m_iconFilename = source->GetIconFilename();
    // A part not made yet is empty. Another item of this class is not made to make its parts,
    // and an empty part copied leaves this item's part unmade.
    auto* sourceItem = dynamic_cast<TPlaylistItem*>(source.get());
    // Null here means that a source of this class has no icon data yet; other implementations are
    // asked through their getter.
    TRef<IInlineData> icon =
        sourceItem ? TRef<IInlineData>(sourceItem->m_iconData.IfMade()) : source->GetIconData();
    // With data in the source, this item's part is made if need be and filled. An empty source
    // part is assigned only over a part that exists, and a null one clears it. If neither side has
    // anything, nothing is made.
    if (icon && (icon->HasData() || m_iconData.IfMade()))
        IconData()->Assign(icon);
    else if (TPlaylistItemIconData* own = m_iconData.IfMade())
        own->Clear();
    // The same rule for actions, with make called only when there is something to do: two actions
    // and no list here make one and copy into it, an empty or null source and no list here do
    // nothing, and a null source clears an existing list.
    auto copyActions = [](const TRef<IActionList>& from, IActionList* made, auto&& make) {
        if (from && (made || from->GetCount() > 0))
            make()->Copy(TRef<IPersistentList>(from.get()), true);
        else if (made)
            made->Clear();
    };
    copyActions(sourceItem ? TRef<IActionList>(sourceItem->m_startActions.IfMade())
                           : source->GetStartActions(),
                m_startActions.IfMade(), [this] { return StartActions(); });
    copyActions(sourceItem ? TRef<IActionList>(sourceItem->m_stopActions.IfMade())
                           : source->GetStopActions(),
                m_stopActions.IfMade(), [this] { return StopActions(); });
}

void TPlaylistItem::RaiseNotPlayable() {
    throw Exception(_("Item is not playable"));
}

void TPlaylistItem::RaiseNotCueable() {
    throw Exception(_("Item is not cueable"));
}

// No return statement is needed, since RaiseNotPlayable is declared [[noreturn]]. A subclass that
// reports picPlayable has to override this group, because IsPlayable looks only at the
// capabilities.
TTimeValue TPlaylistItem::GetFadeDuration() {
    RaiseNotPlayable();
}
void TPlaylistItem::SetFadeDuration(TTimeValue) {
    RaiseNotPlayable();
}
float TPlaylistItem::GetAmplification() {
    RaiseNotPlayable();
}
void TPlaylistItem::SetAmplification(float) {
    RaiseNotPlayable();
}
TRef<IAudioSource> TPlaylistItem::BuildSource(const TRef<IPlaybackDevice>&,
                                              const TRef<IPlaybackDeviceList>&) {
    RaiseNotPlayable();
}

// The same arrangement for picCueable and IsCueable, down to GetChildElements.
TTimeValue TPlaylistItem::GetCuePosition(TCuePositionType) {
    RaiseNotCueable();
}
void TPlaylistItem::SetCuePosition(TCuePositionType, TTimeValue) {
    RaiseNotCueable();
}
TRef<ICueData> TPlaylistItem::GetCueData() {
    RaiseNotCueable();
}
float TPlaylistItem::GetPitch() {
    RaiseNotCueable();
}
void TPlaylistItem::SetPitch(float) {
    RaiseNotCueable();
}
float TPlaylistItem::GetTempo() {
    RaiseNotCueable();
}
void TPlaylistItem::SetTempo(float) {
    RaiseNotCueable();
}
// Only replacing the envelope raises. Every item has one, and GetVolumeEnvelope hands it out for
// changes to its points.
void TPlaylistItem::SetVolumeEnvelope(const TRef<IEnvelope>&) {
    RaiseNotCueable();
}
TTimeValue TPlaylistItem::GetFadeEnd() {
    RaiseNotCueable();
}
TRef<IMultiPlaylist> TPlaylistItem::GetChildElements() {
    RaiseNotCueable();
}

// Has a text of its own, so an item that can be cued but not searched does not claim to be
// uncueable.
void TPlaylistItem::AutoSearchPosition(TCuePositionType) {
    throw Exception(_("Item does not support auto cue"));
}

} // namespace kestrova
