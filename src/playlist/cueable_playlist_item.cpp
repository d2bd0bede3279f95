/*
 * Gives a playable item its cue positions, cue data and child elements, and derives from the
 * positions where playback and display end. Both embedded lists share the item's lock and point
 * back to it, so they are detached before the item goes. Changes of the cue data reach the item as
 * a list message or through CueDataChanged, and both ways raise the same flag. The public end and
 * duration getters take the lock and leave the choice of the end to PlaybackEnd, DisplayEnd or
 * CalcFadeEnd.
 */
#include "playlist/cueable_playlist_item.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCueablePlaylistItem)

const TPropertyTable& TCueablePlaylistItem::Properties() {
    using T = TCueablePlaylistItem;
    // Read only: loading fills the item's own list in place.
    static const TPropertyTable table(&TPlaylistItem::Properties(),
                                      {Property<T>("CueData", &T::GetCueData)});
    return table;
}

TCueablePlaylistItem::TCueablePlaylistItem(const TInstanceRef& iInstance)
    : TPlayablePlaylistItem(iInstance) {
    const TRef<IMutex> lock(Mutex());
    // Each list gets the item as a plain pointer, not as a reference that would keep the item
    // alive.
    m_cueData = NewWithSharedLock<TEmbeddedCueData>(lock, iInstance, this);
    m_childElements = NewWithSharedLock<TEmbeddedMultiPlaylist>(lock, iInstance, this);
}

void TCueablePlaylistItem::AfterConstruction() {
    TPlayablePlaylistItem::AfterConstruction();
    m_cueData->AddObserver(GetMessageHandle());
}

void TCueablePlaylistItem::BeforeDestruction() {
    // Marked closed before anything is taken apart. The lists may live on in references handed out
    // by the getters, so ReleaseItem must cut their way back to the item. The null tests cover an
    // item whose lists were never made.
    MarkClosed();
    if (m_cueData) {
        if (Queue())
            m_cueData->RemoveObserver(GetMessageHandle());
        m_cueData->ReleaseItem();
    }
    if (m_childElements)
        m_childElements->ReleaseItem();
    TPlayablePlaylistItem::BeforeDestruction();
}

void TCueablePlaylistItem::HandleMessage(const TMessageRef& iMessage) {
    TPlayablePlaylistItem::HandleMessage(iMessage);
    // Other message types and other senders must not flag the cue data as changed.
    if (iMessage->GetMessageType() == "LIST_CHANGE" &&
        iMessage->GetSender() == m_cueData->GetObjectID())
        AddChangeFlags(cdPICueData);
}

void TCueablePlaylistItem::CueDataChanged() {
    TUpdateBracket bracket(this);
    AddChangeFlags(cdPICueData);
}

// The item's own update reports it; no flag of its own.
void TCueablePlaylistItem::ChildElementsChanged() {
    TUpdateBracket bracket(this);
}

TPlaylistItemCapabilities TCueablePlaylistItem::GetCapabilities() {
    TPlaylistItemCapabilities result = TPlayablePlaylistItem::GetCapabilities();
    result.Include(picCueable);
    result.Include(picPersistentCueData);
    return result;
}

TTimeValue TCueablePlaylistItem::GetCuePosition(TCuePositionType iType) {
    TReadBracket lock(this);
    // at() throws for a type outside the table instead of reading past it.
    return m_positions.at(iType);
}

void TCueablePlaylistItem::SetCuePosition(TCuePositionType iType, TTimeValue iValue) {
    LockedSetDouble(m_positions.at(iType), iValue, cdPIPositionValue);
}

TRef<ICueData> TCueablePlaylistItem::GetCueData() {
    TReadBracket lock(this);
    return TRef<ICueData>(m_cueData.get());
}

TRef<IMultiPlaylist> TCueablePlaylistItem::GetChildElements() {
    TReadBracket lock(this);
    return TRef<IMultiPlaylist>(m_childElements.get());
}

// Takes the earliest usable end and expects the caller to hold the lock. With duration 200, Cue In
// 10, Cue Out 180, Start Next 175 and Fade Out 178, the result goes from 200 to 180 and then to
// 175; Fade Out is later and changes nothing. A position of 0 counts as not set, and one before
// Cue In is ignored, such as Start Next at 5.
TTimeValue TCueablePlaylistItem::PlaybackEnd() {
    const TTimeValue cueIn = m_positions[ptCueIn];
    TTimeValue result = GetDuration();
    const TTimeValue cueOut = m_positions[ptCueOut];
    if (cueOut > 0 && cueOut >= cueIn && cueOut < result)
        result = cueOut;
    for (TCuePositionType type : {ptStartNext, ptFadeOut}) {
        const TTimeValue position = m_positions[type];
        if (position > 0 && position >= cueIn && position <= result)
            result = position;
    }
    return result;
}

// Differs from PlaybackEnd in two ways. Start Next and Fade Out count only when their global
// option is on: with duration 200 and Start Next 175 the end is 200 without
// goStartNextEffectiveEnd and 175 with it. Positions are also not compared with Cue In, so a Cue
// Out at 5 counts even when Cue In is 10.
TTimeValue TCueablePlaylistItem::DisplayEnd() {
    const TGlobalOptions options = Instance()->GetOptions();
    TTimeValue result = GetDuration();
    const TTimeValue cueOut = m_positions[ptCueOut];
    if (cueOut > 0 && cueOut < result)
        result = cueOut;
    const TTimeValue startNext = m_positions[ptStartNext];
    if (options.Contains(goStartNextEffectiveEnd) && startNext > 0 && startNext <= result)
        result = startNext;
    const TTimeValue fadeOut = m_positions[ptFadeOut];
    if (options.Contains(goFadeOutEffectiveEnd) && fadeOut > 0 && fadeOut <= result)
        result = fadeOut;
    return result;
}

TTimeValue TCueablePlaylistItem::GetEffectivePlaybackEnd() {
    TReadBracket lock(this);
    return PlaybackEnd();
}

TTimeValue TCueablePlaylistItem::GetEffectivePlaybackDuration() {
    TReadBracket lock(this);
    // Limited to 0, because Cue In may lie behind the end: duration 200 with Cue In 250 would
    // otherwise give -50.
    return std::max(PlaybackEnd() - m_positions[ptCueIn], 0.0);
}

TTimeValue TCueablePlaylistItem::GetEffectiveDisplayEnd() {
    TReadBracket lock(this);
    return DisplayEnd();
}

TTimeValue TCueablePlaylistItem::GetEffectiveDisplayDuration() {
    TReadBracket lock(this);
    return std::max(DisplayEnd() - m_positions[ptCueIn], 0.0);
}

TTimeValue TCueablePlaylistItem::GetFadeEnd() {
    TReadBracket lock(this);
    return CalcFadeEnd(Instance(), m_positions, GetDuration(), GetFadeDuration());
}

TTimeValue TCueablePlaylistItem::GetHearableDuration() {
    TReadBracket lock(this);
    // GetFadeEnd takes the read lock again while it is held here, so this relies on read brackets
    // being nestable.
    return std::max(GetFadeEnd() - m_positions[ptCueIn], 0.0);
}

void TCueablePlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPlayablePlaylistItem::DoAssign(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    // A source that is not cueable has none of the values below, and assigning the item to itself
    // must not copy its lists onto themselves.
    if (!source || source.get() == static_cast<IPlaylistItem*>(this) || !source->IsCueable())
        return;
    m_tempo = source->GetTempo();
    m_pitch = source->GetPitch();
    // Some sources, such as containers, make their cue data from their content. Their cue data are
    // not copied, and this item's list stays as it is.
    if (source->GetCapabilities().Contains(picPersistentCueData))
        m_cueData->Copy(TRef<IPersistentList>(source->GetCueData().get()), true);
    // The index is cast to the position type, so the types must be numbered from 0 without gaps,
    // in line with the table. The values are stored directly, without the change flag that
    // SetCuePosition passes.
    for (size_t i = 0; i < m_positions.size(); ++i)
        m_positions[i] = source->GetCuePosition(static_cast<TCuePositionType>(i));
    m_childElements->Copy(TRef<IPersistentList>(source->GetChildElements().get()), true);
}

} // namespace kestrova
