// The players of a playout playlist: creating and freeing them, what they hold, and the
// commands, open requests and states they report to the playlist.

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "playout/playback_control.h"

namespace kestrova {

int32_t TPlaybackControl::GetPlayerCount() {
    TReadBracket lock(this);
    return static_cast<int32_t>(m_players.size());
}

// Keeps the lowest-numbered players and works only at the end of the list. Going from 4 to 2
// retires players 2 and 3; going from 2 to 4 leaves 0 and 1 as they are and builds two more. A
// negative count is treated as 0, and an unchanged count returns before any change flag is set.
void TPlaybackControl::SetPlayerCount(int32_t iValue) {
    TUpdateBracket bracket(this);
    const size_t count = static_cast<size_t>(std::max(iValue, 0));
    if (count == m_players.size()) return;
    // Freed in ascending order once the lock is let go (EndUpdate); until then they take no
    // message and call back nothing.
    for (size_t i = count; i < m_players.size(); ++i) {
        TOrdinaryPlayerControl& player = *m_players[i];
        player.RemoveObserver(GetMessageHandle());
        player.OnCommand = nullptr;
        player.OnCanOpen = nullptr;
        player.OnOpen = nullptr;
        player.MarkClosed();
        m_retiredPlayers.push_back(std::move(m_players[i]));
    }
    // Taken before the resize, so that the loop below fills just the new slots. After a shrink,
    // old is larger than count and the loop does not run; the resize then merely drops the slots
    // emptied above.
    const size_t old = m_players.size();
    m_players.resize(count);
    for (size_t i = old; i < count; ++i) {
        // The player is handed the playlist's own mutex instead of one of its own.
        m_players[i] = NewPlayerControl<TOrdinaryPlayerControl>(
            Instance(), m_index, static_cast<int32_t>(i), TRef<IMutex>(Mutex()));
        TOrdinaryPlayerControl& player = *m_players[i];
        // The callbacks hold a plain pointer to this playlist, which is why a retired player has
        // them reset above.
        player.OnCommand = [this](TPlayerControl& p, TPlayerCommand c) { PlayerCommand(p, c); };
        player.OnCanOpen = [this](TPlayerControl& p, const TRef<IPlaylistItem>& item, bool& accept) {
            PlayerCanOpen(p, item, accept);
        };
        player.OnOpen = [this](TPlayerControl& p, const TRef<IPlaylistItem>& item,
                               const TRef<ISourceControl>&) { PlayerOpen(p, item); };
        player.AddObserver(GetMessageHandle());
    }
    AddChangeFlags(kPlayersChanged);
}

// An index outside the list raises ERangeError. The engine's Resolve depends on that exception to
// recognise a player that has been taken out.
TOrdinaryPlayerControl& TPlaybackControl::GetPlayer(int32_t iIndex) {
    TReadBracket lock(this);
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_players.size())
        throw ERangeError(Format(_("Player index out of range (%d)"), iIndex));
    return *m_players[static_cast<size_t>(iIndex)];
}

// Compares object identity, so a clone of an item is not found. If players 0 and 2 both hold the
// item, the answer is 0 without iLast and 2 with it. A null item gives -1 at once, as it could
// otherwise match a player that holds nothing. Takes no lock itself; the public methods that use
// it open a bracket first.
int32_t TPlaybackControl::PlayerHolding(const TRef<IPlaylistItem>& iItem, bool iLast) const {
    int32_t found = -1;
    if (!iItem) return found;
    for (size_t i = 0; i < m_players.size(); ++i)
        if (m_players[i]->GetItem().get() == iItem.get()) {
            found = static_cast<int32_t>(i);
            if (!iLast) break;
        }
    return found;
}

int32_t TPlaybackControl::GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) {
    TReadBracket lock(this);
    return PlayerHolding(iItem);
}

// Counts only players in psPlaying that are not yet past their start-next point. A playlist whose
// players are all fading or paused is therefore not playing.
bool TPlaybackControl::IsPlaying() {
    TReadBracket lock(this);
    for (auto& player : m_players)
        if (player->GetState() == psPlaying && !player->IsAfterStartNext()) return true;
    return false;
}

// Both sides are compared as IInterface pointers, the type the list stores. Gives -1 for a null
// item or one that is not in the list, and callers have to allow for that.
int32_t TPlaybackControl::IndexOfItem(const TRef<IPlaylistItem>& iItem) const {
    if (!iItem) return -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (ItemAt(i).get() == static_cast<IInterface*>(iItem.get())) return i;
    return -1;
}

// An item that has left the playlist has no metadata to mark, so the call then does nothing.
void TPlaybackControl::ToHistory(const TRef<IPlaylistItem>& iItem) {
    const int32_t index = IndexOfItem(iItem);
    if (index < 0) return;
    if (TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(index)) metadata->SetState(pisHistory);
}

// The outputs get their "nothing known" values (-1.0 and pbsNone) before the early return, so they
// are valid even when no player holds the item.
void TPlaybackControl::GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState,
                                            int32_t& oPlayerIndex, TTimeValue& oPosition) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    oPlayerIndex = PlayerHolding(PlaylistItemAt(iIndex));
    oPosition = -1.0;
    oState = pbsNone;
    if (oPlayerIndex < 0) return;
    TOrdinaryPlayerControl& player = *m_players[static_cast<size_t>(oPlayerIndex)];
    // Loaded and stopped players both count as buffered: the item sits in a player but is not
    // running.
    switch (player.GetState()) {
    case psLoaded:
    case psStopped: oState = pbsBuffered; break;
    case psPlaying: oState = pbsPlaying; break;
    case psPaused: oState = pbsPaused; break;
    case psFading: oState = pbsFading; break;
    case psEOF: oState = pbsEOF; break;
    case psError: oState = pbsError; break;
    default: oState = pbsNone; break;
    }
    TRef<ISourceControl> control = player.GetOnAirSourceControl();
    TRef<IAudioSource> source = player.GetSource();
    // Without a source, or with one that cannot be cued, the position stays at -1.0.
    if (source && control && control->IsCueable()) oPosition = source->GetPosition();
}

// The caller must look at oActive first: when it is false, the other three outputs have not been
// written. Unlike GetItemPlaybackState, an index outside the list is answered with false.
void TPlaybackControl::GetPlayerTimes(int32_t iIndex, bool& oActive, TTimeValue& oPosition,
                                      TTimeValue& oStartPosition, TDateTime& oStartTime) {
    TReadBracket lock(this);
    oActive = false;
    if (iIndex < 0 || iIndex >= Count()) return;
    const int32_t holder = PlayerHolding(PlaylistItemAt(iIndex));
    if (holder < 0) return;
    TOrdinaryPlayerControl& player = *m_players[static_cast<size_t>(holder)];
    if (!InState(player.GetState(), {psPlaying, psFading})) return;
    TRef<ISourceControl> control = player.GetOnAirSourceControl();
    if (!control) return;
    oActive = true;
    TRef<IAudioSource> source = player.GetSource();
    // An active item that cannot be cued reports 0.0 here, not the -1.0 of GetItemPlaybackState.
    oPosition = source && control->IsCueable() ? source->GetPosition() : 0.0;
    oStartPosition = control->GetStartPosition();
    oStartTime = control->GetStartTime();
}

// Works in two stages. The PFL commands come first because they can be valid in automation too;
// the commands that change what plays are reached only when automation is off.
void TPlaybackControl::PlayerCommand(TPlayerControl& iPlayer, TPlayerCommand iCommand) {
    TUpdateBracket bracket(&iPlayer);
    const TPlayerControlOptions options = iPlayer.GetOptions();
    // Noted before any command runs, since loading or starting would change the state it depends
    // on.
    const bool emptyOnDemand =
        iPlayer.GetState() == psEmpty && options.Contains(poAutoLoadOnDemand);
    switch (iCommand) {
    case pcPFLOn:
        // In automation, PFL can be switched on only for players with poIndependentPFL. Switching
        // it off below has no such condition.
        if (!options.Contains(poIndependentPFL) && m_automation) return;
        if (!m_automation && emptyOnDemand) PlayerAutoLoad(iPlayer.GetIndex(), false);
        iPlayer.SwitchPFL(true);
        return;
    case pcPFLOff: iPlayer.SwitchPFL(false); return;
    default: break;
    }
    // Automation decides what plays.
    if (m_automation) return;
    switch (iCommand) {
    case pcStart:
        // PFL goes off before the start, and an empty player is filled before DoStart so that
        // there is an item to play.
        if (options.Contains(poAutoPFLOff)) iPlayer.SwitchPFL(false);
        if (emptyOnDemand) PlayerAutoLoad(iPlayer.GetIndex(), false);
        if (iPlayer.DoStart()) MarkItemStarted(IndexOfItem(iPlayer.GetItem()));
        break;
    case pcPause:
        // The index is checked because the item may have left the playlist while the player still
        // holds it.
        if (iPlayer.DoPause()) {
            const int32_t index = IndexOfItem(iPlayer.GetItem());
            if (index >= 0) PlaylistMetadataAt(index)->SetState(pisNormal);
        }
        break;
    case pcStop: StopOrPutBack(iPlayer); break;
    case pcFadeOut: iPlayer.DoFadeOut(); break;
    case pcReset: iPlayer.DoReset(); break;
    case pcClose: ClosePlayer(iPlayer); break;
    default: break;
    }
}

// Chooses between put back, fade and stop. With a grace period of 3, a playback duration of 2
// leads to pause and reset, while a duration of 3 goes on to the fade or stop branch. A grace
// period of 0 turns putting back off.
void TPlaybackControl::StopOrPutBack(TPlayerControl& iPlayer) {
    TRef<IPlaylistItem> item = iPlayer.GetItem();
    TRef<ISourceControl> control = iPlayer.GetOnAirSourceControl();
    // A stop just after the start is taken for a false start: the item stays ready to go again.
    if (m_gracePeriod > 0 && item && control && iPlayer.GetSource() && control->IsCueable() &&
        control->GetPlaybackDuration() < m_gracePeriod) {
        iPlayer.DoPause();
        iPlayer.DoReset();
    } else if (item && item->GetOptions().Contains(pioFadeOnStop)) {
        iPlayer.FadeOut();
    } else {
        iPlayer.DoStop();
    }
}

// Playing, fading and empty players are left alone. State and item are read before Unload, as the
// history decision below needs what the player held until then.
void TPlaybackControl::ClosePlayer(TPlayerControl& iPlayer) {
    const TPlayerState state = iPlayer.GetState();
    if (!InState(state, {psLoaded, psEOF, psError, psPaused, psStopped})) return;
    const TPlayerControlOptions options = iPlayer.GetOptions();
    TRef<IPlaylistItem> item = iPlayer.GetItem();
    iPlayer.Unload();
    // The state before unloading selects the option: an item closed in psLoaded goes to history
    // only with poHistoryOnCloseLoaded, one closed after an end, error, pause or stop only with
    // poHistoryOnClose.
    if (state == psLoaded ? options.Contains(poHistoryOnCloseLoaded)
                          : options.Contains(poHistoryOnClose))
        ToHistory(item);
}

void TPlaybackControl::PlayerCanOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem,
                                     bool& ioAccept) {
    // Refusal is the starting answer, so each early return below that does not set it means no.
    ioAccept = false;
    TReadBracket lock(this);
    const TPlayerState state = iPlayer.GetState();
    if (!iItem || InState(state, {psPlaying, psFading}) || m_automation || !iItem->IsPlayable())
        return;
    const int32_t index = IndexOfItem(iItem);
    if (index < 0) {
        // An item from outside the playlist is accepted here, and PlayerOpen then inserts a copy.
        // A player in psStopped or psEOF does not take one.
        ioAccept = InState(state, {psEmpty, psLoaded, psError, psPaused});
        return;
    }
    // A link chain plays through one player.
    if (PlaylistMetadataAt(index)->GetStatusFlags().Contains(pisfInLinkChain)) return;
    const int32_t holder = PlayerHolding(iItem, true);
    if (holder < 0) {
        ioAccept = true;
        return;
    }
    TPlayerControl& other = *m_players[static_cast<size_t>(holder)];
    // An item can move over from another player as long as that player is not running it. Opening
    // it again in the player that already holds it is refused.
    ioAccept = &other != &iPlayer && InState(other.GetState(), {psLoaded, psError, psPaused});
}

// Asks PlayerCanOpen again inside its own bracket, because the state may have changed since an
// earlier question. Refusal becomes an exception, raised before anything is altered.
void TPlaybackControl::PlayerOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    bool accept = false;
    PlayerCanOpen(iPlayer, iItem, accept);
    if (!accept) throw EMessage(_("Cannot open item."));
    TRef<IPlaylistItem> item = iItem;
    int32_t index = IndexOfItem(item);
    if (index < 0) {
        // The playlist receives its own clone, so the caller's item stays separate. A negative
        // next index is raised to 0, which inserts at the top.
        item = Supports<IPlaylistItem>(iItem->Clone());
        index = std::max(GetNextIndex(), 0);
        Insert(index, TItem(item.get()));
        // Looked up again so that the metadata below belongs to the place where the item really
        // ended up.
        index = IndexOfItem(item);
    } else if (const int32_t holder = PlayerHolding(item, true); holder >= 0) {
        // Searches with iLast like PlayerCanOpen, so the player unloaded is the same one that was
        // checked.
        m_players[static_cast<size_t>(holder)]->Unload();
    }
    TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(index);
    // Clears an earlier mark such as history, since the item is about to be used again.
    metadata->SetState(pisNormal);
    if (iPlayer.GetState() != psEmpty) iPlayer.Unload();
    // Passes on the source control kept in the item's metadata.
    iPlayer.LoadItem(item, true, metadata->GetSourceControl());
}

} // namespace kestrova
