// The operator's operations of a playout playlist and the list hooks through which it keeps its
// players in step with inserted, moved and deleted items.

#include "core/exceptions.h"
#include "core/translate.h"
#include "playout/on_air_source_control.h"
#include "playout/playback_control.h"

namespace kestrova {

// Starts one step beyond iIndex, so the item at iIndex is never its own neighbour. iStep is 1 or
// -1; a step of 0 would test the same index again and again. With a playable item at 1 and a
// non-playable one at 2, NearestActive(3, -1) passes over 2 and returns 1. Gives -1 when the list
// ends first.
int32_t TPlaybackControl::NearestActive(int32_t iIndex, int32_t iStep) const {
    for (int32_t i = iIndex + iStep; i >= 0 && i < Count(); i += iStep) {
        TRef<IPlaylistItem> item = PlaylistItemAt(i);
        if (item && item->IsPlayable() && PlaylistMetadataAt(i)->GetState() != pisHistory) return i;
    }
    return -1;
}

// The link reaches across history and non-playable items, because the neighbour comes from
// NearestActive and not from iIndex - 1.
bool TPlaybackControl::FollowsLinked(int32_t iIndex) const {
    const int32_t previous = NearestActive(iIndex, -1);
    return previous >= 0 && PlaylistItemAt(previous)->GetOptions().Contains(pioLinked);
}

// Tells whether the list may take the item away from this player to keep the loading order. An
// empty player can pass this test too, so the callers also check the index of its item.
bool TPlaybackControl::IsPreloading(TPlayerControl& iPlayer) {
    return !iPlayer.GetPFL() && !InState(iPlayer.GetState(), {psPlaying, psFading}) &&
           (m_automation || iPlayer.GetOptions().Contains(poAutoLoad));
}

// Returns the first match in playlist order, or null. The bracket keeps the indexes steady while
// item, metadata and players are compared. An empty iInterfaces asks for no interface at all.
TRef<IPlaylistItem> TPlaybackControl::FindItem(const std::vector<TGUID>& iInterfaces,
                                               const TItemSearchFilter& iFilter) {
    TUpdateBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItem> item = PlaylistItemAt(i);
        TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(i);
        if (!item || !metadata || !iFilter.Accepts(*item, *metadata)) continue;
        // An item that a player already holds is passed over, so two players don't get the same
        // one.
        if (PlayerHolding(item) >= 0) continue;
        bool supported = true;
        for (const TGUID& iid : iInterfaces) supported = supported && SupportsGUID(item.get(), iid);
        if (!supported) continue;
        // The linked item's player plays this one.
        if (iFilter.RespectLinks && FollowsLinked(i)) continue;
        return item;
    }
    return nullptr;
}

// True means that a load succeeded or, with iAsync, that it was begun; an asynchronous load that
// fails later is not retried here. False means that the player was not empty or no item was left.
// Each failed turn flags its item and tries the next match.
bool TPlaybackControl::PlayerAutoLoad(int32_t iPlayer, bool iAsync) {
    TUpdateBracket bracket(this);
    TOrdinaryPlayerControl& player = GetPlayer(iPlayer);
    if (player.GetState() != psEmpty) return false;
    const TItemSearchFilter filter = TItemSearchFilter::ForPlayerAutoLoad(player.GetAutoLoadItemTypes());
    for (;;) {
        TRef<IPlaylistItem> item = FindItem({}, filter);
        if (!item) return false;
        TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(IndexOfItem(item));
        bool failed = false;
        try {
            player.LoadItem(item, iAsync, metadata->GetSourceControl());
            if (iAsync) return true;
            failed = player.GetState() == psError;
        } catch (const std::exception&) {
            failed = true;
        }
        if (!failed) return true;
        // Marked, so the search passes over it from now on.
        metadata->SetStatusFlags(metadata->GetStatusFlags() | TPlaylistItemStatusFlags{pisfError});
        // LoadItem can throw before or after the player has taken the item, so the state decides
        // whether there is something to unload before the next turn.
        if (player.GetState() != psEmpty) player.Unload();
    }
}

void TPlaybackControl::AssistNext() {
    TUpdateBracket bracket(this);
    if (m_automation) return;
    int32_t next = -1;
    // One past the last index, so the first loaded player found in the list always beats it. With
    // loaded players at items 4 and 2, nextIndex goes from Count() to 4 and then to 2, and the
    // second player starts.
    int32_t nextIndex = Count();
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i]->GetState() != psLoaded) continue;
        const int32_t index = IndexOfItem(m_players[i]->GetItem());
        if (index >= 0 && index < nextIndex) {
            nextIndex = index;
            next = static_cast<int32_t>(i);
        }
    }
    // Without a loaded player nothing fades, so what is playing goes on.
    if (next < 0) return;
    m_players[static_cast<size_t>(next)]->Start();
    for (size_t i = 0; i < m_players.size(); ++i)
        if (static_cast<int32_t>(i) != next && m_players[i]->GetState() == psPlaying)
            m_players[i]->FadeOut();
}

void TPlaybackControl::SwapPlayers(int32_t iPlayer1, int32_t iPlayer2) {
    TUpdateBracket bracket(this);
    const int32_t count = static_cast<int32_t>(m_players.size());
    if (iPlayer1 == iPlayer2 || iPlayer1 < 0 || iPlayer2 < 0 || iPlayer1 >= count || iPlayer2 >= count)
        return;
    TPlayerControl& first = *m_players[static_cast<size_t>(iPlayer1)];
    TPlayerControl& second = *m_players[static_cast<size_t>(iPlayer2)];
    if (first.GetState() == psPlaying || second.GetState() == psPlaying) return;
    // Both items are fetched before the unloads, since the players are emptied before either is
    // loaded again. That way neither item sits in two players at once.
    TRef<IPlaylistItem> firstItem = first.GetItem();
    TRef<IPlaylistItem> secondItem = second.GetItem();
    first.Unload();
    second.Unload();
    auto load = [this](TPlayerControl& player, const TRef<IPlaylistItem>& item) {
        if (!item) return;
        const int32_t index = IndexOfItem(item);
        // An item that is no longer in this playlist has no metadata here, so it loads without a
        // source control.
        player.LoadItem(item, false, index >= 0 ? GetActiveMetadata(index)->GetSourceControl() : nullptr);
    };
    load(first, secondItem);
    load(second, firstItem);
}

void TPlaybackControl::PlayItemDetached(const TRef<IPlaylistItem>& iItem,
                                        const TRef<IPlaybackDevice>& iDevice) {
    if (!iItem || !iItem->IsPlayable()) throw EMessage(_("Item is not playable."));
    TRef<ISourceControl> control(TOnAirSourceControl::Create(Instance(), iItem, iDevice, nullptr).get());
    // Played before the bracket is taken, so this call does not itself hold the list's lock
    // meanwhile. If Play throws, the liquidator never receives the control.
    control->Play();
    TUpdateBracket bracket(this);
    m_liquidator->Add(control);
}

void TPlaybackControl::ReleaseBackgroundSources() {
    TUpdateBracket bracket(this);
    m_liquidator->Clear();
}

// Counts past the leading history items, then past the items held by players, unless a player is
// marked as next. With history at 0 and 1 and players holding 2 and 3, the result goes 2, 3, 4. It
// can equal Count(), which is no valid item index.
int32_t TPlaybackControl::GetNextIndex() {
    TReadBracket lock(this);
    int32_t result = 0;
    while (result < Count() && PlaylistMetadataAt(result)->GetState() == pisHistory) ++result;
    for (auto& player : m_players) {
        const int32_t index = IndexOfItem(player->GetItem());
        if (index < 0) continue;
        if (player->GetIsNext()) return index;
        result = std::max(result, index + 1);
    }
    return result;
}

void TPlaybackControl::MoveToHistory(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    const int32_t index = IndexOfItem(iItem);
    if (index < 0 || PlaylistMetadataAt(index)->GetState() == pisHistory) return;
    bool allow = true;
    // The deletion hook serves as a question here: it unloads idle players and refuses while one
    // is busy. The item itself stays in the list and just changes state.
    ItemDeleting(ItemAt(index), MetadataAt(index), index, false, allow);
    if (allow) PlaylistMetadataAt(index)->SetState(pisHistory);
}

void TPlaybackControl::RecycleFromHistory(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    const int32_t index = IndexOfItem(iItem);
    if (index < 0 || PlaylistMetadataAt(index)->GetState() != pisHistory) return;
    PlaylistMetadataAt(index)->SetState(pisNormal);
    // The recycled item is due again before those behind it, so players that preloaded later items
    // give them up.
    UnloadPlayersFrom(index);
}

void TPlaybackControl::SkipTo(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    const int32_t target = IndexOfItem(iItem);
    // The target itself is left alone, and items that a busy player holds keep their state. For an
    // item not in the list the target is negative and the loop does not run.
    for (int32_t i = 0; i < target; ++i) {
        bool allow = true;
        ItemDeleting(ItemAt(i), MetadataAt(i), i, false, allow);
        if (allow) PlaylistMetadataAt(i)->SetState(pisHistory);
    }
}

void TPlaybackControl::UnloadPlayersFrom(int32_t iIndex) {
    for (auto& player : m_players) {
        if (!IsPreloading(*player)) continue;
        const int32_t index = IndexOfItem(player->GetItem());
        if (index >= 0 && index >= iIndex) player->Unload();
    }
}

void TPlaybackControl::ItemInserting(const TItem& item, const TItem& metadata, int32_t index) {
    // Runs while the old indexes still hold. Inserting at 3 empties preloading players with items
    // 3 and 5, while one with item 2 keeps it, as its place does not change.
    UnloadPlayersFrom(index);
    TBasePlaybackControl::ItemInserting(item, metadata, index);
}

void TPlaybackControl::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    TBasePlaybackControl::ItemInserted(item, metadata, index);
    // Deleted and inserted again within one bracket: a move, not a deletion.
    if (m_recycleList) m_recycleList->Remove(item);
    if (TRef<IPlaylistItemMetadata> data = Supports<IPlaylistItemMetadata>(metadata)) {
        TUpdateBracket metadataBracket(data.get());
        // Clears the traces of an earlier playout. The automation picks its candidates among
        // pisNormal items, so a reinserted item can play again.
        data->SetStartTime(sttStarted, TDateTime(-1.0));
        data->SetState(pisNormal);
    }
    // Lets ReportEmpty warn and run its actions again the next time the playlist runs out.
    m_emptyReported = false;
}

void TPlaybackControl::ItemMoving(const TItem& item, const TItem& metadata, int32_t oldIndex,
                                  int32_t newIndex) {
    const int32_t low = std::min(oldIndex, newIndex);
    const int32_t high = std::max(oldIndex, newIndex);
    for (auto& player : m_players) {
        if (!IsPreloading(*player)) continue;
        const int32_t index = IndexOfItem(player->GetItem());
        // A move shifts the items between both places, ends included. Moving 2 to 5 affects
        // players holding 2 to 5; items 1 and 6 keep their index.
        if (index >= low && index <= high) player->Unload();
    }
    TBasePlaybackControl::ItemMoving(item, metadata, oldIndex, newIndex);
}

void TPlaybackControl::ItemDeleting(const TItem& item, const TItem& metadata, int32_t index,
                                    bool clearing, bool& ioAllow) {
    if (Closed()) return;
    TRef<IPlaylistItem> playlistItem = Supports<IPlaylistItem>(item);
    for (auto& player : m_players) {
        if (!playlistItem || player->GetItem().get() != playlistItem.get()) continue;
        // Loading, playing, fading, stopped and ended players are not in this set, so they block
        // the removal.
        if (InState(player->GetState(), {psEmpty, psLoaded, psError, psPaused})) {
            player->Unload();
        } else {
            // A player is busy with it: the item stays.
            ioAllow = false;
            return;
        }
    }
    // With A linked and followed by B and C, removing B makes C the successor that A's player
    // takes over. A player that has C loaded therefore gives it up.
    if (!m_automation && FollowsLinked(index)) {
        // The link chain changes: the item after this one no longer follows a linked item.
        const int32_t following = NearestActive(index, 1);
        if (following >= 0) {
            const int32_t holder = PlayerHolding(PlaylistItemAt(following));
            if (holder >= 0 && m_players[static_cast<size_t>(holder)]->GetState() == psLoaded)
                m_players[static_cast<size_t>(holder)]->Unload();
        }
    }
    // In both modes, so the metadata lets go of this list before it outlives it.
    TBasePlaybackControl::ItemDeleting(item, metadata, index, clearing, ioAllow);
}

void TPlaybackControl::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                                   bool clearing) {
    // Clearing the whole list bypasses the recycle bin. A deletion that is part of a move does
    // reach it, and ItemInserted takes the item out again.
    if (!Closed() && !clearing && m_recycleList && m_options.Contains(plcoUseRecycleBin))
        m_recycleList->AddWithMetadata(item, metadata);
    TBasePlaybackControl::ItemDeleted(item, metadata, index, clearing);
}

} // namespace kestrova
