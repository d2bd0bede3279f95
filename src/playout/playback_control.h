#pragma once
// TPlaybackControl: one playout playlist with its own players. In assist mode the operator starts
// the players and the playlist keeps idle players loaded; in automation mode the playlist plays
// itself. Every decision is taken by the automation routine, which runs when an update bracket
// that changed something closes; operations change state and let the routine follow.
//
// One lock: the playlist's mutex is its players' mutex, so a bracket on the playlist excludes its
// metadata and every player. The players are owned here and freed explicitly.

#include "core/contracts/event_list.h"
#include "core/instance_enums.h"
#include "core/contracts/playback_control.h"
#include "core/simple_thread.h"
#include "playout/base_playback_control.h"
#include "playout/item_search_filter.h"
#include "playout/ordinary_player_control.h"
#include "playout/source_liquidator.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace kestrova {

class TPlaylistCommandPatterns;

class TPlaybackControl : public TBasePlaybackControl, public virtual IPlaybackControl {
    KESTROVA_CLASS(TPlaybackControl)
public:
    static constexpr TPlaybackControlOptions kDefaultOptions = TPlaybackControlOptions::FromBits(0x3CD);
    static constexpr TChangeFlags kAutomationChanged = 0x1;
    static constexpr TChangeFlags kAutomationRunChanged = 0x2;
    static constexpr TChangeFlags kPlayersChanged = 0x20;
    static constexpr TChangeFlags kSettingsChanged = 0x40;
    // Posted to the playlist's own queue when a fixed-time start less than half a second off is
    // due.
    static constexpr const char* kFixedTimeDue = "PLAYBACKCONTROL_FIXEDTIMEDUE";
    static constexpr int kUpdateCycleMilliseconds = 100;

    TPlaybackControl(const TInstanceRef& iInstance, int32_t iIndex);
    ~TPlaybackControl() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Frees the players SetPlayerCount took out once the outermost bracket has let go of the lock.
    void EndUpdate() override;

    // IActivePlaylist
    void GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState, int32_t& oPlayerIndex,
                              TTimeValue& oPosition) override;
    bool GetAutomation() override { return LockedGet(m_automation); }
    void SetAutomation(bool iValue) override;
    bool GetAutomationPlaying() override { return LockedGet(m_automationPlaying); }

    // Automation operations; outside automation they do nothing (AutomationForceNext still
    // marks the next start to ignore a fixed-time wait).
    void AutomationPlay() override;
    void AutomationStop() override;
    void AutomationNext() override;
    void AutomationForceNext() override;
    // Halts without a fade: what plays plays to its end.
    void AutomationBreak() override;
    void AutomationJump(const TRef<IPlaylistItem>& iItem) override { DoAutomationJump(iItem, false); }
    void AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) override { DoAutomationJump(iItem, true); }
    // Everything before iItem goes to the history; unless iSoft what plays fades out. Raises
    // "AutomationJump: Invalid item" for an item not in this playlist.
    void DoAutomationJump(const TRef<IPlaylistItem>& iItem, bool iSoft);
    // Only for an item with pioFadeOutAll: fades every other playing player and the liquidator.
    void FadeOutOthers(const TRef<IPlaylistItem>& iItem);

    // The scheduled events of this playlist; none without the events module.
    TRef<IEventList> GetEventList() override { return LockedGet(m_eventList); }

    // Players
    int32_t GetIndex() const { return m_index; }
    int32_t GetIndex() override { return m_index; }
    int32_t GetPlayerCount() override;
    void SetPlayerCount(int32_t iValue) override;
    // Raises the range error outside the players.
    TOrdinaryPlayerControl& GetPlayer(int32_t iIndex) override;
    int32_t GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) override;
    bool IsPlaying() override;
    int32_t GetNextPlayer() { return LockedGet(m_nextPlayer); }

    // Settings
    TPlaybackControlOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TPlaybackControlOptions iValue) override;
    int32_t GetMaxHistoryCount() override { return LockedGet(m_maxHistoryCount); }
    void SetMaxHistoryCount(int32_t iValue) override;
    TTimeValue GetGracePeriod() { return LockedGet(m_gracePeriod); }
    TTimeValue GetRemainingDuration() override { return LockedGet(m_timeToEnd); }

    // Parses one remote command text addressed to this playlist (or to all players) and
    // executes it; texts for other playlists or of other forms are ignored.
    void ExecuteCommand(const std::string& iCommand);

    // Operator operations
    TRef<IPlaylistItem> FindItem(const std::vector<TGUID>& iInterfaces, const TItemSearchFilter& iFilter);
    bool PlayerAutoLoad(int32_t iPlayer, bool iAsync) override;
    void AssistNext() override;
    void SwapPlayers(int32_t iPlayer1, int32_t iPlayer2) override;
    void PlayItemDetached(const TRef<IPlaylistItem>& iItem, const TRef<IPlaybackDevice>& iDevice) override;
    void ReleaseBackgroundSources() override;
    int32_t GetNextIndex() override;
    void MoveToHistory(const TRef<IPlaylistItem>& iItem) override;
    void RecycleFromHistory(const TRef<IPlaylistItem>& iItem) override;
    void SkipTo(const TRef<IPlaylistItem>& iItem) override;

    // The desktop element: loaded inside the playlist's bracket, saved under its read lock.
    void LoadFromXMLEx(const XmlNode& iXML) override;
    XmlElement SaveAsXMLEx(const TRef<XmlDocument>& iDocument) override;
    void UnloadPlayersFrom(int32_t iIndex);

    // Used by the routine and the commands.
    void MarkItemStarted(int32_t iIndex);
    void MarkNextPlayer();
    TSourceLiquidator& Liquidator() { return *m_liquidator; }

    // Time calculation slots
    void GetPlayerTimes(int32_t iIndex, bool& oActive, TTimeValue& oPosition,
                        TTimeValue& oStartPosition, TDateTime& oStartTime) override;
    TFixedTimeHandling GetFixedTimeHandling() override;
    TDateTime GetCalculationBaseTime() override;

protected:
    TRef<ISourceControl> CreateSourceControl(const TRef<IPlaylistItem>& iItem,
                                             const TRef<IActivePlaylistItemMetadata>& iMetadata) override;
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void IncUpdateState() override;

    void ItemInserting(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemDeleting(const TItem& item, const TItem& metadata, int32_t index, bool clearing,
                      bool& ioAllow) override;
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index, bool clearing) override;
    void ItemMoving(const TItem& item, const TItem& metadata, int32_t oldIndex,
                    int32_t newIndex) override;

    // The passes of the routine; each reports whether it changed anything.
    virtual bool AutomationPass(TDateTime iBaseTime);
    virtual bool AssistPass();

private:
    void ReadSettings();
    void LoadEventList();
    void HandleEvent(const TMessageRef& iMessage);
    void UpdateThreadExecute(TSimpleThread& iThread);
    void UpdateCycle(TDateTime& ioTimeCorrection, int64_t iCycle);

    // Steps of the automation pass; each does one thing and reports whether it changed anything.
    bool CloseFinishedPlayers();
    bool StartNext();
    void AutoLoadPlayers();
    bool AutoLoadLoop();
    bool RemoveHistoryItems();
    void MarkLinkChains();
    // Parts of StartNext.
    int32_t FindStartCandidate() const;
    void ReportEmpty();
    // Runs an item no player plays; true when it halts the automation.
    bool RunWithoutPlayer(const TRef<IPlaylistItem>& iItem);
    TOrdinaryPlayerControl& ChooseAutomationPlayer();
    void EmptyPlayer(TOrdinaryPlayerControl& iPlayer);
    void WaitForFixedTime(TTimeValue iRemaining);
    // Every playing player and the liquidator's sources.
    void FadeOutEverything();

    // Steps of the assist pass.
    bool HandleIdlePlayers();
    bool PlayLinkedSuccessor(TOrdinaryPlayerControl& iPlayer);
    bool UpdateLinks();
    bool AssistAutoLoad();
    bool MarkNonPlayables();
    // The item goes to the history and the player lets go of it.
    void CloseToHistory(TOrdinaryPlayerControl& iPlayer);

    // The end of every run of the routine.
    void Complete(TDateTime iBaseTime);

    // Player handlers.
    void PlayerCommand(TPlayerControl& iPlayer, TPlayerCommand iCommand);
    void PlayerCanOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem, bool& ioAccept);
    void PlayerOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem);
    void StopOrPutBack(TPlayerControl& iPlayer);
    void ClosePlayer(TPlayerControl& iPlayer);

    // Under the lock.
    int32_t IndexOfItem(const TRef<IPlaylistItem>& iItem) const;
    int32_t PlayerHolding(const TRef<IPlaylistItem>& iItem, bool iLast = false) const;
    void ToHistory(const TRef<IPlaylistItem>& iItem);
    // Not pre-listening, not on air and used for preloading.
    bool IsPreloading(TPlayerControl& iPlayer);
    // The nearest item before (iStep -1) or after (iStep 1) iIndex that is neither history nor
    // unplayable; -1 when none.
    int32_t NearestActive(int32_t iIndex, int32_t iStep) const;
    bool FollowsLinked(int32_t iIndex) const;
    void Warn(const std::string& iText);
    // Parts of ExecuteCommand.
    void ExecuteAutomationWord(const std::string& iWord);
    void ExecuteFileCommand(uint8_t iKind, const std::string& iFilename);
    void CommandLog(TLogCategory iCategory, const std::string& iText);
    static bool InState(TPlayerState iState, std::initializer_list<TPlayerState> iStates) {
        for (TPlayerState state : iStates)
            if (state == iState) return true;
        return false;
    }

    const int32_t m_index;
    TRef<IPlaylist> m_recycleList;
    TRef<IPlaylist> m_linkedItems;
    std::vector<TPlayerControlPtr<TOrdinaryPlayerControl>> m_players;
    // Players no longer in the array, waiting to be freed outside the lock: a player's tear-down
    // waits for its loader thread, and a build may need this very lock.
    std::vector<TPlayerControlPtr<TOrdinaryPlayerControl>> m_retiredPlayers;
    std::unique_ptr<TSourceLiquidator> m_liquidator;
    bool m_automation = false;
    bool m_automationPlaying = false;
    TPlaybackControlOptions m_options = kDefaultOptions;
    bool m_emptyReported = false;
    int32_t m_maxHistoryCount = 0;
    TTimeValue m_gracePeriod = 0;
    bool m_forceNext = false;
    int32_t m_nextPlayer = -1;
    bool m_observingRemotes = false;
    TRef<IEventList> m_eventList;
    // A delayed invalidation is on its way for a fixed-time start less than half a second off.
    bool m_fixedTimeWaitPending = false;
    // The fixed-time item whose wait no silence could fill: it waits in quiet for its jump.
    TRef<IPlaylistItem> m_unbridgedFixedItem;
    std::unique_ptr<TSimpleThread> m_updateThread;
    std::unique_ptr<TPlaylistCommandPatterns> m_commandPatterns; // made with the first command
};

} // namespace kestrova
