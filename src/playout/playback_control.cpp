/*
 * Runs one playout playlist: messages and setters change state inside update brackets, and
 * IncUpdateState then repeats the automation or assist pass until nothing changes. Complete ends
 * each such run with the times, the next-player mark and the recycled items. Players report back
 * through the playlist's message queue, where their changes invalidate it and so bring on another
 * run. Set-up starts the prebuffering and update threads last, and tear-down stops them first,
 * because both work on the players. Players taken out of use are freed only after the lock is
 * released.
 */
#include "playout/playback_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/contracts/remote_controller.h"
#include "core/enum_config.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/persistent_list_item_metadata.h"
#include "core/translate.h"
#include "playout/on_air_source_control.h"
#include "playout/playlist_commands.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaybackControl)

TPlaybackControl::TPlaybackControl(const TInstanceRef& iInstance, int32_t iIndex)
    : TBasePlaybackControl(iInstance), m_index(iIndex) {}

TPlaybackControl::~TPlaybackControl() = default;

void TPlaybackControl::AfterConstruction() {
    TBasePlaybackControl::AfterConstruction();
    m_liquidator = std::make_unique<TSourceLiquidator>(Instance());
    // Without a factory both lists stay null, which is why Complete tests m_recycleList before
    // using it.
    if (IFactory* factory = Instance()->GetFactory()) {
        m_recycleList = factory->CreateTemporaryPlaylist();
        m_linkedItems = factory->CreateTemporaryPlaylist();
    }
    ReadSettings();
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController()) {
        remotes->AddObserver(GetMessageHandle());
        // Remembers that the registration was made, so that BeforeDestruction undoes it only in
        // that case.
        m_observingRemotes = true;
    }
    LoadEventList();
    // The thread asks the players and builds through this class.
    StartPrebuffering();
    // Last, when the playlist is complete.
    m_updateThread = std::make_unique<TSimpleThread>(
        Format("TPlaybackControl UpdateThread %d", m_index),
        [this](TSimpleThread& thread) { UpdateThreadExecute(thread); });
}

void TPlaybackControl::BeforeDestruction() {
    // From here on IncUpdateState returns right after its base call, so no pass starts players or
    // loads items during the tear-down.
    MarkClosed();
    // First, and without the lock: a cycle of the thread runs inside a bracket.
    m_updateThread.reset();
    // Before anything is freed: the thread reads the players and builds on their devices.
    StopPrebuffering();
    // Clearing a closed list runs no deletion hook, so metadata kept elsewhere is told here that
    // this list goes.
    IMutex* lock = LockWrite();
    for (const auto& metadata : MetadataItems())
        if (auto own = Supports<IPersistentListItemMetadata>(metadata)) own->ReleaseOwner();
    lock->EndWrite();
    Clear();
    if (m_observingRemotes)
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            remotes->RemoveObserver(GetMessageHandle());
    if (m_eventList) m_eventList->RemoveObserver(GetMessageHandle());
    m_eventList = nullptr;
    m_liquidator.reset();
    // No bracket is open here, since freeing a player waits for its loader thread and that thread
    // may need this lock. The playlist stops observing each player before the player goes.
    for (auto& player : m_players)
        if (player) player->RemoveObserver(GetMessageHandle());
    m_players.clear();
    m_retiredPlayers.clear();
    m_recycleList = nullptr;
    m_linkedItems = nullptr;
    TBasePlaybackControl::BeforeDestruction();
}

void TPlaybackControl::EndUpdate() {
    // At a depth of 2 the vector stays empty and the retired players wait for the outer bracket.
    // At 1 they move into this local, so the clear after the base call frees them once the lock
    // has been let go.
    std::vector<TPlayerControlPtr<TOrdinaryPlayerControl>> retired;
    // Taken while the lock is still held; only the outermost bracket lets go of it.
    if (UpdateCount() == 1) retired.swap(m_retiredPlayers);
    TBasePlaybackControl::EndUpdate();
    retired.clear();
}

void TPlaybackControl::ReadSettings() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    // The count used when there is no configuration; the other settings then keep their member
    // defaults.
    int32_t playerCount = 2;
    if (config) {
        const std::string section = Format("Playlist%d", m_index);
        TUpdateBracket bracket(this);
        // Written straight to the fields rather than through the setters, so reading the settings
        // does not raise kSettingsChanged.
        m_options = ReadPlaybackControlOptions(*config, ccMain, section, kDefaultOptions);
        m_maxHistoryCount = config->ReadInteger(ccMain, section, "MaxHistoryCount", 0);
        m_gracePeriod = config->ReadInteger(ccMain, section, "GracePeriod", 0);
        SetPrebufferCount(config->ReadInteger(ccMain, section, "PrebufferCount",
                                              kDefaultPrebufferCount));
        playerCount = config->ReadInteger(ccMain, section, "PlayerCount", 2);
    }
    SetPlayerCount(playerCount);
}

std::unique_ptr<TMessageQueue> TPlaybackControl::CreateMessageQueue() {
    return std::make_unique<TThreadMessageQueue>(Instance(), this, kClassName,
                                                 TThreadPriority::tpLower);
}

void TPlaybackControl::HandleMessage(const TMessageRef& iMessage) {
    const std::string type = iMessage->GetMessageType();
    if (type == "PLAYERCONTROL_CHANGE") {
        // A pre-listening player changes nothing the routine decides on.
        if (iMessage->GetDataCount() == 0 || iMessage->GetData(0).AsInteger() != ptPFLPlayer)
            Invalidate();
        return;
    }
    // The sender is compared because the message name is the same for every playlist. The pending
    // mark is cleared before invalidating, so the run that follows may schedule another wait.
    if (type == kFixedTimeDue && iMessage->GetSender() == GetObjectID()) {
        m_fixedTimeWaitPending = false;
        Invalidate();
        return;
    }
    if (type == "EXECUTE") {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
        return;
    }
    if (type == "EVENTLIST_EVENT" && m_eventList && iMessage->GetSender() == m_eventList->GetObjectID()) {
        HandleEvent(iMessage);
        return;
    }
    TBasePlaybackControl::HandleMessage(iMessage);
}

void TPlaybackControl::IncUpdateState() {
    TBasePlaybackControl::IncUpdateState();
    if (Closed()) return;
    // Read once, so that all passes and Complete calculate from the same moment even if the loop
    // takes several rounds.
    const TDateTime base = GetCalculationBaseTime();
    // Each pass does one thing; repeating until one changes nothing lets every step see the
    // state the previous one left.
    while (m_automation ? AutomationPass(base) : AssistPass()) {
    }
    Complete(base);
}

void TPlaybackControl::Complete(TDateTime iBaseTime) {
    CalculateTimes(iBaseTime);
    MarkNextPlayer();
    if (m_recycleList && m_recycleList->GetCount() > 0) {
        if (TRef<IRecycleBinPlaylist> bin = Instance()->GetRecycleBin())
            bin->InsertList(0, m_recycleList, true);
        // Cleared even when there is no recycle bin; otherwise the same items would be inserted
        // again at the end of the next run.
        m_recycleList->Clear();
    }
    // A forced start holds for one run only, whether or not that run started anything.
    m_forceNext = false;
}

void TPlaybackControl::SetOptions(TPlaybackControlOptions iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_options) return;
    m_options = iValue;
    AddChangeFlags(kSettingsChanged);
}

void TPlaybackControl::SetMaxHistoryCount(int32_t iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_maxHistoryCount) return;
    m_maxHistoryCount = iValue;
    AddChangeFlags(kSettingsChanged);
}

TFixedTimeHandling TPlaybackControl::GetFixedTimeHandling() {
    const TPlaybackControlOptions options = GetOptions();
    TFixedTimeHandling handling;
    if (options.Contains(plcoFixedTimeWaitHard)) handling.Include(fthWaitHard);
    if (options.Contains(plcoFixedTimeWaitSoft)) handling.Include(fthWaitSoft);
    if (options.Contains(plcoLiveBacktiming)) handling.Include(fthLiveBacktiming);
    return handling;
}

TDateTime TPlaybackControl::GetCalculationBaseTime() {
    // With live backtiming the calculation starts from the instance's current time, otherwise from
    // zero.
    if (GetOptions().Contains(plcoLiveBacktiming)) return Instance()->FakeNow();
    return TDateTime(0.0);
}

TRef<ISourceControl> TPlaybackControl::CreateSourceControl(
    const TRef<IPlaylistItem>& iItem, const TRef<IActivePlaylistItemMetadata>&) {
    std::string node;
    {
        // The lock covers only the choice of the player and its node name, and is released before
        // the devices are fetched. In automation with m_nextPlayer 2 the source is built for
        // player 2; with -1, or in assist mode, for player 0. GetPlayer raises its range error
        // when there are no players.
        TReadBracket lock(this);
        const int32_t player = m_automation && m_nextPlayer >= 0 ? m_nextPlayer : 0;
        node = GetPlayer(player).GetDeviceConfigID();
    }
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    if (!config) throw EMessage(_("No audio device configuration"));
    return TOnAirSourceControl::Create(Instance(), iItem, config->GetPlaybackDevice(node),
                                       config->GetRegionDevices(node));
}

void TPlaybackControl::MarkItemStarted(int32_t iIndex) {
    TUpdateBracket bracket(this);
    TRef<IPlaylistItemMetadata> metadata = PlaylistMetadataAt(iIndex);
    if (!metadata) return;
    // Groups state, start time and flag into one change of the metadata. Declared second, this
    // bracket closes before the playlist's own.
    TUpdateBracket metadataBracket(metadata.get());
    metadata->SetState(pisPlaying);
    metadata->SetStartTime(sttStarted, Instance()->FakeNow());
    metadata->SetStatusFlags(metadata->GetStatusFlags() | TPlaylistItemStatusFlags{pisfWasStarted});
}

void TPlaybackControl::MarkNextPlayer() {
    TUpdateBracket bracket(this);
    int32_t next = -1;
    // One past the last entry, so the first loaded item found always beats it. With player 0
    // holding entry 5 and player 1 entry 3, player 1 is marked. An item no longer in the list has
    // a negative index and is passed over. The result stays local: m_nextPlayer is not touched.
    int32_t nextIndex = Count();
    for (size_t i = 0; i < m_players.size(); ++i) {
        TPlayerControl& player = *m_players[i];
        if (player.GetState() != psLoaded) continue;
        const int32_t index = IndexOfItem(player.GetItem());
        if (index >= 0 && index < nextIndex) {
            nextIndex = index;
            next = static_cast<int32_t>(i);
        }
    }
    for (size_t i = 0; i < m_players.size(); ++i)
        m_players[i]->SetIsNext(static_cast<int32_t>(i) == next);
}

void TPlaybackControl::SetAutomation(bool iValue) {
    TUpdateBracket bracket(this);
    if (!m_options.Contains(plcoAllowAutomation) || iValue == m_automation) return;
    m_automation = iValue;
    // Both are worked out afresh below from what the players are doing at the moment of the
    // switch.
    m_automationPlaying = false;
    m_nextPlayer = -1;
    TTimeValue longest = -1;
    for (size_t i = 0; i < m_players.size(); ++i) {
        TOrdinaryPlayerControl& player = *m_players[i];
        if (!player.GetOptions().Contains(poIndependentPFL) && player.GetPFL()) player.SwitchPFL(false);
        player.SetAutoFadeOut(m_automation);
        const TPlayerState state = player.GetState();
        TRef<IPlaylistItem> item = player.GetItem();
        if (item && (state == psEOF || state == psError)) {
            if (state == psError)
                Warn(Format(_("Skipping erroneous item \"%s\": %s"), item->GetSummary(),
                            player.GetErrorMessage()));
            // The item goes to the history before the player lets go of it.
            ToHistory(item);
            player.Unload();
        } else if (state == psLoaded) {
            // Preloaded items are dropped without going to the history, so they stay available for
            // the routine to load again under the new mode.
            player.Unload();
        } else if (m_automation && state == psPlaying) {
            // Something is already on air, so the automation takes over as running rather than
            // halted.
            m_automationPlaying = true;
            if (m_options.Contains(plcoAutomationSinglePlayer)) {
                // Stays 0 for a source that cannot be cued, whose end is not known here. The
                // player with the most left to play becomes the single automation player: with
                // 4000 left on player 0 and 9000 on player 1, player 1 is taken. On a tie the
                // earlier one stays.
                TTimeValue remaining = 0;
                TRef<IAudioSource> source = player.GetSource();
                TRef<ISourceControl> control = player.GetOnAirSourceControl();
                if (item && control && control->IsCueable() && source)
                    remaining = item->GetEffectivePlaybackEnd() - source->GetPosition();
                if (m_nextPlayer < 0 || remaining > longest) {
                    m_nextPlayer = static_cast<int32_t>(i);
                    longest = remaining;
                }
            }
        }
    }
    // No playing player was chosen, so the first one allowed in automation is taken; if none is
    // allowed, m_nextPlayer stays -1.
    if (m_options.Contains(plcoAutomationSinglePlayer) && m_nextPlayer < 0)
        for (size_t i = 0; i < m_players.size(); ++i)
            if (m_players[i]->GetOptions().Contains(poUseInAutomation)) {
                m_nextPlayer = static_cast<int32_t>(i);
                break;
            }
    AddChangeFlags(kAutomationChanged);
    NotifyEx(m_automation ? "PLAYBACKCONTROL_AUTOMATIONON" : "PLAYBACKCONTROL_AUTOMATIONOFF",
             {TVariant(m_index)});
}

void TPlaybackControl::Warn(const std::string& iText) {
    if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(lcWarning, iText);
}

// --- Desktop element

XmlElement TPlaybackControl::SaveAsXMLEx(const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(this);
    XmlElement element = iDocument->CreateElement("PlaybackControl");
    element.AppendChild(SaveAsXML(iDocument, true));
    // The option governs saving only: LoadFromXMLEx reads an event list whenever the element and
    // the list exist.
    if (m_eventList && m_options.Contains(plcoSaveEvents))
        element.AppendChild(m_eventList->SaveAsXML(iDocument, false));
    return element;
}

void TPlaybackControl::LoadFromXMLEx(const XmlNode& iXML) {
    // One bracket around all children, so the routine runs once the playlist and its events are
    // both in place. Elements with other names are ignored.
    TUpdateBracket bracket(this);
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        // Replacing the entries runs the deletion hook, so an entry a player is busy with stays.
        if (name == "Playlist") LoadFromXML(child);
        else if (name == "EventList" && m_eventList) m_eventList->LoadFromXML(child);
    }
}

} // namespace kestrova
