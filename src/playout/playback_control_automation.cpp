// Automation mode of a playout playlist: the steps of the automation pass, which decide item by
// item what plays, and the operations that start, halt and redirect the automation.

#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/remote_controller.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/base_message.h"
#include "core/standard_action_list.h"
#include "core/translate.h"
#include "playlist/infinite_silence_playlist_item.h"
#include "playout/playback_control.h"

#include <cmath>

namespace kestrova {

namespace {

// Waits shorter than this are bridged by a delayed run; longer ones by an infinite silence.
constexpr TTimeValue kShortFixedTimeWait = 0.5;

bool IsOverlapping(TPlayerControl& iPlayer) {
    const TPlayerState state = iPlayer.GetState();
    return state == psFading || (state == psPlaying && iPlayer.IsAfterStartNext());
}

std::string ClockText(TDateTime iTime) { return FormatDateTimeEx("hh:nn:ss.zzz", iTime); }

} // namespace

bool TPlaybackControl::AutomationPass(TDateTime iBaseTime) {
    CalculateTimes(iBaseTime);
    bool changed = CloseFinishedPlayers() || StartNext() || AutoLoadLoop();
    if (!changed && m_options.Contains(plcoCleanUpHistory)) changed = RemoveHistoryItems();
    MarkLinkChains();
    return changed;
}

bool TPlaybackControl::CloseFinishedPlayers() {
    bool changed = false;
    for (auto& player : m_players) {
        if (!InState(player->GetState(), {psEOF, psError, psStopped})) continue;
        ToHistory(player->GetItem());
        player->DoStop();
        player->Unload();
        changed = true;
    }
    return changed;
}

int32_t TPlaybackControl::FindStartCandidate() const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (PlaylistMetadataAt(i)->GetState() != pisNormal) continue;
        const int32_t holder = PlayerHolding(PlaylistItemAt(i));
        if (holder < 0 || InState(m_players[static_cast<size_t>(holder)]->GetState(), {psLoaded, psPaused}))
            return i;
    }
    return -1;
}

bool TPlaybackControl::StartNext() {
    bool anyAutomationPlayer = false;
    bool leading = false;
    bool overlapping = false;
    for (auto& player : m_players) {
        anyAutomationPlayer = anyAutomationPlayer || player->GetOptions().Contains(poUseInAutomation);
        leading = leading || (player->GetState() == psPlaying && !player->IsAfterStartNext());
        overlapping = overlapping || IsOverlapping(*player);
    }
    // Every turn that goes on passes one item over, and one silence at most is inserted, so more
    // turns than items mean a turn that changed nothing: spinning here would hold the lock for good.
    for (int32_t turn = 0; anyAutomationPlayer && m_automationPlaying && !leading && Count() > 0;
         ++turn) {
        if (turn > Count() + 1) {
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format(_("Playlist %d: automation made no progress; it "
                                                    "waits for the next change."),
                                                  m_index));
            return false;
        }
        // The routine runs again when the load has ended.
        for (auto& player : m_players)
            if (player->GetState() == psLoading) return false;
        const int32_t index = FindStartCandidate();
        if (index < 0) {
            ReportEmpty();
            return false;
        }
        TRef<IPlaylistItem> item = PlaylistItemAt(index);
        TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(index);
        const TPlaylistItemStatusFlags flags = metadata->GetStatusFlags();
        const TPlaylistItemOptions options = item->GetOptions();
        if (flags.Contains(pisfOverflow) || options.Contains(pioSkipInAutomation)) {
            if (const int32_t holder = PlayerHolding(item); holder >= 0)
                m_players[static_cast<size_t>(holder)]->Unload();
            metadata->SetState(pisHistory);
            continue;
        }
        if (options.Contains(pioNoOverlap) && overlapping) return false;
        if (!item->IsPlayable()) {
            if (RunWithoutPlayer(item)) return true;
            continue;
        }
        // The fixed-time item the silence stands in for, while a silence is the candidate.
        TRef<IPlaylistItem> waitingFor;
        if (!m_forceNext && flags.Contains(pisfFixedStart) && flags.Contains(pisfFixedStartWait)) {
            const TDateTime start = metadata->GetStartTime(sttCalculated);
            const TDateTime now = Instance()->FakeNow();
            const TTimeValue remaining = (start - now).Value * (kMSecsPerDay / 1000.0);
            if (remaining > 0 && remaining < kShortFixedTimeWait) {
                WaitForFixedTime(remaining);
                return false;
            }
            if (remaining >= kShortFixedTimeWait) {
                // A silence that could not play before: the update thread's jump starts the item.
                if (m_unbridgedFixedItem.get() == item.get()) return false;
                if (TRef<ILogger> logger = Instance()->GetLogger())
                    logger->SystemLog(lcDebug, Format("Infinite wait: %s vs. %s", ClockText(start),
                                                      ClockText(now)));
                // Silence bridges the gap until the update thread jumps to the fixed-time item.
                waitingFor = item;
                item = TRef<IPlaylistItem>(New<TInfiniteSilencePlaylistItem>(Instance()).get());
                Insert(index, TItem(item.get()));
                metadata = GetActiveMetadata(IndexOfItem(item));
            }
        }
        const int32_t holder = PlayerHolding(item);
        TOrdinaryPlayerControl& player =
            holder >= 0 ? *m_players[static_cast<size_t>(holder)] : ChooseAutomationPlayer();
        if (holder < 0) {
            EmptyPlayer(player);
            player.LoadItem(item, false, metadata->GetSourceControl());
        }
        if (InState(player.GetState(), {psLoaded, psPaused})) {
            if (player.DoStart()) MarkItemStarted(IndexOfItem(item));
            // An item that could not start is skipped like one that could not load, at once.
            if (player.GetState() != psError) {
                m_unbridgedFixedItem = nullptr;
                FadeOutOthers(item);
                return true;
            }
        }
        if (player.GetState() == psError) {
            Warn(Format(_("Skipping erroneous item \"%s\": %s"), item->GetTitle(), player.GetErrorMessage()));
            ToHistory(item);
            player.Unload();
            if (waitingFor) {
                // Another silence would fail the same way, turn after turn.
                m_unbridgedFixedItem = waitingFor;
                Warn(Format(_("No silence fills the wait for \"%s\"; it starts at its fixed time."),
                            waitingFor->GetTitle()));
                return true;
            }
        }
    }
    return false;
}

void TPlaybackControl::ReportEmpty() {
    if (m_emptyReported) return;
    Warn(Format(_("Playlist %d ran empty."), m_index));
    m_emptyReported = true;
    NotifyEx("PLAYBACKCONTROL_PLAYLISTEMPTY", {TVariant(m_index)});
    // Later, on the instance's message thread: run here, inside this bracket, an action that
    // addresses another playlist whose own list addresses this one would deadlock both.
    if (TRef<IActionList> actions = LoadStandardActionList(Instance(), salPlaylistEmpty))
        actions->ExecuteAsync(m_index, 0);
}

bool TPlaybackControl::RunWithoutPlayer(const TRef<IPlaylistItem>& iItem) {
    if (TRef<IActionList> actions = iItem->GetStartActions()) actions->ExecuteAsync(m_index, 0);
    if (TRef<IActionList> actions = iItem->GetStopActions()) actions->ExecuteAsync(m_index, 0);
    if (Supports<IBreakPlaylistItem>(iItem)) {
        m_automationPlaying = false;
        AddChangeFlags(kAutomationRunChanged);
        FadeOutOthers(iItem);
        ToHistory(iItem);
        return true;
    }
    if (TRef<ICommandPlaylistItem> command = Supports<ICommandPlaylistItem>(iItem)) {
        // A command text, never a shell: the remote controller hands it to the parsers.
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            remotes->ExecuteCommand(command->GetCommand());
        FadeOutOthers(iItem);
    }
    ToHistory(iItem);
    return false;
}

TOrdinaryPlayerControl& TPlaybackControl::ChooseAutomationPlayer() {
    if (m_nextPlayer >= 0) return GetPlayer(m_nextPlayer);
    for (auto& player : m_players)
        if (player->GetOptions().Contains(poUseInAutomation) && player->GetState() == psEmpty)
            return *player;
    // The player of the item that is furthest on its way out.
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t holder = PlayerHolding(PlaylistItemAt(i));
        if (holder < 0) continue;
        TOrdinaryPlayerControl& player = *m_players[static_cast<size_t>(holder)];
        if (InState(player.GetState(), {psEOF, psError, psStopped}) || IsOverlapping(player)) return player;
    }
    TOrdinaryPlayerControl* waiting = nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t holder = PlayerHolding(PlaylistItemAt(i));
        if (holder >= 0 && InState(m_players[static_cast<size_t>(holder)]->GetState(), {psLoaded, psPaused}))
            waiting = m_players[static_cast<size_t>(holder)].get();
    }
    if (!waiting) throw Exception(_("Fatal error: Did not find a player!"));
    return *waiting;
}

void TPlaybackControl::EmptyPlayer(TOrdinaryPlayerControl& iPlayer) {
    // Only what was started has been played; an item merely preloaded stays to be played.
    if (TRef<IPlaylistItem> current = iPlayer.GetItem()) {
        const int32_t index = IndexOfItem(current);
        if (index >= 0 && PlaylistMetadataAt(index)->GetState() != pisNormal) ToHistory(current);
    }
    // What still sounds plays out through the liquidator.
    if (InState(iPlayer.GetState(), {psPlaying, psFading})) m_liquidator->AddPlayer(iPlayer);
    iPlayer.Unload();
}

void TPlaybackControl::WaitForFixedTime(TTimeValue iRemaining) {
    // Never sleep here: the lock is every player's, and the dispatcher would wait with it.
    if (m_fixedTimeWaitPending) return;
    m_fixedTimeWaitPending = true;
    const int32_t delay = static_cast<int32_t>(std::ceil(iRemaining * 1000.0));
    Instance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), delay, NewMessage(kFixedTimeDue, GetObjectID()));
}

void TPlaybackControl::AutoLoadPlayers() {
    const TItemSearchFilter filter = TItemSearchFilter::ForAutomation();
    for (size_t i = 0; i < m_players.size(); ++i) {
        TOrdinaryPlayerControl& player = *m_players[i];
        if (!player.GetOptions().Contains(poUseInAutomation)) continue;
        if (m_nextPlayer >= 0 && m_nextPlayer != static_cast<int32_t>(i)) continue;
        while (player.GetState() == psEmpty) {
            TRef<IPlaylistItem> item = FindItem({}, filter);
            if (!item) break;
            player.LoadItem(item, false, GetActiveMetadata(IndexOfItem(item))->GetSourceControl());
            if (player.GetState() != psError) break;
            Warn(Format(_("Skipping erroneous item \"%s\": %s"), item->GetTitle(), player.GetErrorMessage()));
            player.Unload();
            ToHistory(item);
        }
    }
}

bool TPlaybackControl::AutoLoadLoop() {
    do {
        AutoLoadPlayers();
    } while (CloseFinishedPlayers());
    return false;
}

bool TPlaybackControl::RemoveHistoryItems() {
    bool changed = false;
    for (int32_t i = 0; i < Count();) {
        if (m_maxHistoryCount > 0 && GetHistoryItemCount() <= m_maxHistoryCount) break;
        if (PlaylistMetadataAt(i)->GetState() == pisHistory) {
            // The deletion hook keeps what a player is still busy with.
            if (Delete(i)) {
                changed = true;
                continue;
            }
        } else if (m_options.Contains(plcoCleanUpHistoryTop)) {
            break;
        }
        ++i;
    }
    return changed;
}

void TPlaybackControl::MarkLinkChains() {
    bool previousLinked = false;
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(i);
        TUpdateBracket bracket(metadata.get());
        TPlaylistItemStatusFlags flags = metadata->GetStatusFlags();
        if (metadata->GetState() == pisHistory) {
            flags.Exclude(pisfInLinkChain);
        } else {
            if (previousLinked) flags.Include(pisfInLinkChain);
            else flags.Exclude(pisfInLinkChain);
            previousLinked = PlaylistItemAt(i)->GetOptions().Contains(pioLinked);
        }
        metadata->SetStatusFlags(flags);
    }
}

void TPlaybackControl::FadeOutOthers(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || !iItem->GetOptions().Contains(pioFadeOutAll)) return;
    TUpdateBracket bracket(this);
    for (auto& player : m_players)
        if (player->GetState() == psPlaying && player->GetItem().get() != iItem.get()) player->FadeOut();
    m_liquidator->FadeOutAll();
}

void TPlaybackControl::AutomationPlay() {
    TUpdateBracket bracket(this);
    if (!m_automation) return;
    m_automationPlaying = true;
    AddChangeFlags(kAutomationRunChanged);
}

void TPlaybackControl::AutomationStop() {
    TUpdateBracket bracket(this);
    if (!m_automation) return;
    m_automationPlaying = false;
    FadeOutEverything();
    AddChangeFlags(kAutomationRunChanged);
}

void TPlaybackControl::AutomationNext() {
    TUpdateBracket bracket(this);
    if (!m_automation) return;
    m_automationPlaying = true;
    // The fading players overlap, so the routine starts the next item in this very run.
    FadeOutEverything();
    AddChangeFlags(kAutomationRunChanged);
}

void TPlaybackControl::FadeOutEverything() {
    for (auto& player : m_players)
        if (player->GetState() == psPlaying) player->FadeOut();
    m_liquidator->FadeOutAll();
}

void TPlaybackControl::AutomationForceNext() {
    TUpdateBracket bracket(this);
    m_forceNext = true;
    AutomationNext();
}

void TPlaybackControl::AutomationBreak() {
    TUpdateBracket bracket(this);
    if (!m_automationPlaying) return;
    m_automationPlaying = false;
    AddChangeFlags(kAutomationRunChanged);
}

void TPlaybackControl::DoAutomationJump(const TRef<IPlaylistItem>& iItem, bool iSoft) {
    TUpdateBracket bracket(this);
    if (!m_automation) return;
    const int32_t target = IndexOfItem(iItem);
    if (target < 0) throw Exception("AutomationJump: Invalid item");
    {
        TUpdateBracket skipping(this);
        for (int32_t i = 0; i < target; ++i) {
            if (PlaylistMetadataAt(i)->GetState() == pisHistory) continue;
            bool allow = true;
            ItemDeleting(ItemAt(i), MetadataAt(i), i, false, allow);
            if (allow) PlaylistMetadataAt(i)->SetState(pisHistory);
        }
    }
    if (!iSoft) AutomationNext();
}

} // namespace kestrova
