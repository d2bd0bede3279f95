// Assist mode of a playout playlist: the steps of the assist pass, which keep idle players
// loaded, react to players that pause, stop or end as their options say, and hand a linked
// item's player on to the next item, so a link chain plays through one player.

#include "playout/playback_control.h"

namespace kestrova {

bool TPlaybackControl::AssistPass() {
    bool changed = HandleIdlePlayers() || UpdateLinks() || AssistAutoLoad();
    if (!changed && m_options.Contains(plcoCleanUpNonPlayables)) changed = MarkNonPlayables();
    if (!changed && m_options.Contains(plcoCleanUpHistory)) changed = RemoveHistoryItems();
    return changed;
}

void TPlaybackControl::CloseToHistory(TOrdinaryPlayerControl& iPlayer) {
    ToHistory(iPlayer.GetItem());
    iPlayer.Unload();
}

bool TPlaybackControl::HandleIdlePlayers() {
    for (auto& entry : m_players) {
        TOrdinaryPlayerControl& player = *entry;
        const TPlayerControlOptions options = player.GetOptions();
        switch (player.GetState()) {
        case psPlaying:
            if (player.IsAfterStartNext()) PlayLinkedSuccessor(player);
            break;
        case psFading: PlayLinkedSuccessor(player); break;
        case psEOF:
            if (PlayLinkedSuccessor(player)) break;
            if (options.Contains(poAutoUnloadEOF)) CloseToHistory(player);
            else if (options.Contains(poAutoStopOnEOF)) player.DoReset();
            break;
        case psPaused:
            if (!options.Contains(poAutoReleasePause) || !IsPlaying()) break;
            [[fallthrough]];
        case psStopped:
            if (options.Contains(poAutoUnloadSTOP)) CloseToHistory(player);
            else player.DoReset();
            break;
        default: break;
        }
    }
    // The players report their own changes, and those run the routine again.
    return false;
}

bool TPlaybackControl::PlayLinkedSuccessor(TOrdinaryPlayerControl& iPlayer) {
    TRef<IPlaylistItem> item = iPlayer.GetItem();
    if (!item || !item->GetOptions().Contains(pioLinked)) return false;
    const int32_t index = IndexOfItem(item);
    if (index < 0) return false;
    const int32_t next = NearestActive(index, 1);
    if (next < 0) return false;
    TRef<IPlaylistItem> successor = PlaylistItemAt(next);
    const int32_t holder = PlayerHolding(successor);
    if (holder >= 0) {
        TOrdinaryPlayerControl& other = *m_players[static_cast<size_t>(holder)];
        // Busy elsewhere: the chain is not handed on.
        if (!InState(other.GetState(), {psLoaded, psEOF, psError})) return false;
        other.Unload();
    }
    ToHistory(item);
    // The linked item sounds on to its end.
    if (InState(iPlayer.GetState(), {psPlaying, psFading})) m_liquidator->AddPlayer(iPlayer);
    iPlayer.Unload();
    iPlayer.LoadItem(successor, false, GetActiveMetadata(IndexOfItem(successor))->GetSourceControl());
    if (iPlayer.DoStart()) MarkItemStarted(IndexOfItem(successor));
    return true;
}

bool TPlaybackControl::UpdateLinks() {
    if (!m_linkedItems) return false;
    // The linked-items list has a lock of its own, taken after this playlist's.
    TUpdateBracket linkedBracket(m_linkedItems.get());
    bool changed = false;
    std::vector<TRef<IPlaylistItem>> linked;
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItem> item = PlaylistItemAt(i);
        const TPlaylistItemState state = PlaylistMetadataAt(i)->GetState();
        const bool isLinked = item->GetOptions().Contains(pioLinked);
        const bool wasLinked = m_linkedItems->IndexOf(TItem(item.get())) >= 0;
        if (isLinked) linked.push_back(item);
        if (isLinked && !wasLinked && state != pisHistory) {
            // The linked item's player will play the successor, not the one that preloaded it.
            if (const int32_t next = NearestActive(i, 1); next >= 0) {
                const int32_t holder = PlayerHolding(PlaylistItemAt(next));
                if (holder >= 0 && m_players[static_cast<size_t>(holder)]->GetState() == psLoaded)
                    m_players[static_cast<size_t>(holder)]->Unload();
            }
            changed = true;
        } else if (!isLinked && wasLinked && (state == pisNormal || state == pisPlaying)) {
            // The players after it reload in playlist order.
            for (auto& player : m_players)
                if (player->GetState() == psLoaded && player->GetOptions().Contains(poAutoLoad) &&
                    IndexOfItem(player->GetItem()) > i)
                    player->Unload();
        }
    }
    bool same = m_linkedItems->GetCount() == static_cast<int32_t>(linked.size());
    for (size_t i = 0; same && i < linked.size(); ++i)
        same = m_linkedItems->GetItem(static_cast<int32_t>(i)).get() == linked[i].get();
    if (!same) {
        m_linkedItems->Clear();
        for (const auto& item : linked) m_linkedItems->Add(TItem(item.get()));
    }
    MarkLinkChains();
    for (auto& player : m_players) {
        TRef<IPlaylistItem> item = player->GetItem();
        if (item && IndexOfItem(item) >= 0) player->SetAutoFadeOut(item->GetOptions().Contains(pioLinked));
    }
    return changed;
}

bool TPlaybackControl::AssistAutoLoad() {
    for (size_t i = 0; i < m_players.size(); ++i) {
        TOrdinaryPlayerControl& player = *m_players[i];
        const TPlayerControlOptions options = player.GetOptions();
        if (player.GetState() != psEmpty || !options.Contains(poAutoLoad)) continue;
        if (options.Contains(poAutoLoadSingle)) {
            bool otherBusy = false;
            for (auto& other : m_players)
                otherBusy = otherBusy || (other->GetOptions().Contains(poAutoLoad) &&
                                          InState(other->GetState(), {psLoading, psLoaded}));
            if (otherBusy) continue;
        }
        // One load per pass; the others wait for the next.
        if (PlayerAutoLoad(static_cast<int32_t>(i), true)) return true;
    }
    return false;
}

bool TPlaybackControl::MarkNonPlayables() {
    bool changed = false;
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(i);
        if (metadata->GetState() == pisHistory) continue;
        TRef<IPlaylistItem> item = PlaylistItemAt(i);
        if (item->IsPlayable()) break;
        if (item->GetOptions().Contains(pioDontMoveToHistory)) continue;
        metadata->SetState(pisHistory);
        changed = true;
    }
    return changed;
}

} // namespace kestrova
