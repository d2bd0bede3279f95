/*
 * Runs a fixed set of pads as one unit: construction reads the grid size, creates the pads on the
 * wall's own mutex and hands them the options derived from the wall's. From then on work arrives
 * either through the public methods or through HandleMessage, which sends a pad's start to
 * RunTriggers and a text command to ExecuteCommand. Triggers name pads by index, so a pad's index
 * must stay equal to its position in m_players. BeforeDestruction undoes the set-up, and it takes
 * the pads out under the lock but frees them outside it.
 */
#include "playout/cart_wall_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/contracts/remote_controller.h"
#include "core/enum_config.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "playout/player_commands.h"

#include <limits>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCartWallControl)

TCartWallControl::TCartWallControl(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {}

// Defined here and not in the header, because destroying m_volumePatterns needs the complete
// TVolumeCommandPatterns, which the header only declares.
TCartWallControl::~TCartWallControl() = default;

void TCartWallControl::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    SetChangeMessage("CARTWALLCONTROL_CHANGE");
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig()) {
        const std::string path = _("Cartwall") + "\\";
        config->AddNode(adtPlayback, "Cartwall", "Default", path + _("Playback"), IPlaybackDevice::IID,
                        true);
        config->AddNode(adtPlayback, "Cartwall_PFL", "Default", path + _("PFL"), IPlaybackDevice::IID,
                        true);
    }
    // Must come before the pads are made: each pad is given the total count, which bounds its
    // trigger indexes. The product below cannot overflow, since ReadPlayerCounts has already
    // checked it.
    ReadPlayerCounts();
    const int32_t count = m_playerCountX * m_playerCountY;
    {
        TUpdateBracket bracket(this);
        for (int32_t i = 0; i < count; ++i) {
            m_players.push_back(
                NewPlayerControl<TCartPlayerControl>(Instance(), i, TRef<IMutex>(Mutex()), count));
            // Observing the pad is what brings its PLAYERCONTROL_START to HandleMessage; without
            // it no trigger would run.
            m_players.back()->AddObserver(GetMessageHandle());
        }
        TCartwallControlOptions options = kDefaultOptions;
        if (TRef<IConfiguration> config = Instance()->GetConfig())
            options = ReadCartwallControlOptions(*config, ccMain, "Cartwall", kDefaultOptions);
        // Given to the pads also when the configuration holds the default set: a new pad
        // starts with the options of a playlist player, not with those of the wall.
        m_options = options;
        // Called directly because SetOptions returns early when the value equals m_options, which
        // already starts as kDefaultOptions.
        ApplyPlayerOptions();
    }
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController()) {
        remotes->AddObserver(GetMessageHandle());
        // Remembered so that BeforeDestruction unregisters only what was registered here.
        m_observingRemotes = true;
    }
}

// Without a configuration the wall is 3 x 1. If either count is 0 or below, the product is 0 and
// the wall has no pads.
void TCartWallControl::ReadPlayerCounts() {
    int32_t x = 3, y = 1;
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        x = config->ReadInteger(ccMain, "Cartwall", "PlayerCountX", 3);
        y = config->ReadInteger(ccMain, "Cartwall", "PlayerCountY", 1);
    }
    // A negative count is no wall.
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Widened to 64 bits before multiplying: 65536 x 65536 is 4294967296, above the limit of
    // 2147483647, and raises, where a 32-bit product would overflow before it could be compared.
    if (static_cast<int64_t>(x) * y > std::numeric_limits<int32_t>::max())
        throw EIntOverflow(Format(_("Cartwall: too many players (%d x %d)"), x, y));
    m_playerCountX = x;
    m_playerCountY = y;
}

void TCartWallControl::BeforeDestruction() {
    MarkClosed();
    if (m_observingRemotes)
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            remotes->RemoveObserver(GetMessageHandle());
    std::vector<TPlayerControlPtr<TCartPlayerControl>> players;
    {
        // The swap leaves m_players empty for whoever takes the lock next, so GetPlayer then
        // raises its range error and does not hand out a pad that is about to be freed.
        IMutex* lock = LockWrite();
        players.swap(m_players);
        lock->EndWrite();
    }
    // Freed without the lock: a pad waits for its loader thread, whose build may need it.
    for (auto& player : players) player->RemoveObserver(GetMessageHandle());
    players.clear();
    // The prefix covers both nodes added in AfterConstruction, "Cartwall" and "Cartwall_PFL".
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig())
        config->DeleteNodesByPrefix(adtPlayback, "Cartwall");
    TUpdateObject::BeforeDestruction();
}

std::unique_ptr<TMessageQueue> TCartWallControl::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

TCartPlayerControl& TCartWallControl::GetPlayer(int32_t iIndex) {
    TReadBracket lock(this);
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_players.size())
        throw EListError(Format(_("CartWall.PlayerControl: index out of bounds (%d)"), iIndex));
    return *m_players[static_cast<size_t>(iIndex)];
}

// Setting the value the wall already has returns before the pads are touched, so a pad whose own
// mode was switched separately keeps it.
void TCartWallControl::SetPFLMode(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_pflMode) return;
    m_pflMode = iValue;
    for (auto& player : m_players) player->SetPFLMode(iValue);
    AddChangeFlags(0xFFFFFFFFu);
}

// Options missing from the table concern the wall alone. The default set of cwcoSaveWithTemplate,
// cwcoKeepOpen and cwcoLogging therefore gives a pad just poLogging.
TPlayerControlOptions TCartWallControl::PlayerOptionsOf(TCartwallControlOptions iOptions) {
    static constexpr std::pair<TCartwallControlOption, TPlayerControlOption> kPassedOn[] = {
        {cwcoLogging, poLogging},
        {cwcoIndependentPFL, poIndependentPFL},
        {cwcoIndependentPFLEndMon, poIndependentPFLEndMon},
        {cwcoAutoPFLOff, poAutoPFLOff},
        {cwcoAutoFadeOut, poAutoFadeOut},
        {cwcoResetLoop, poResetLoop},
        {cwcoResetHook, poResetHook},
    };
    TPlayerControlOptions result;
    for (auto [wall, player] : kPassedOn)
        if (iOptions.Contains(wall)) result.Include(player);
    return result;
}

void TCartWallControl::SetOptions(TCartwallControlOptions iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_options) return;
    m_options = iValue;
    ApplyPlayerOptions();
    AddChangeFlags(0xFFFFFFFFu);
}

// Callers hold the update bracket, so m_options, m_playerOptions and the pads change together.
void TCartWallControl::ApplyPlayerOptions() {
    m_playerOptions = PlayerOptionsOf(m_options);
    for (auto& player : m_players) player->SetOptions(m_playerOptions);
}

void TCartWallControl::CloseAll() {
    TUpdateBracket bracket(this);
    for (auto& player : m_players) {
        const TPlayerState state = player->GetState();
        if (state != psPlaying && state != psFading) player->Close();
    }
}

// One read bracket spans all pads, so the element shows a single state of the wall. An empty pad
// writes its slot too, which keeps the positions LoadFromXML relies on.
XmlElement TCartWallControl::SaveAsXML(const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(this);
    XmlElement wall = iDocument->CreateElement("CartWall");
    for (auto& player : m_players) wall.AppendChild(player->SaveAsXML(iDocument));
    return wall;
}

// Slots are matched to pads by position, not by name. With 3 pads and 5 slots the last two are
// ignored; with 2 slots the third pad is only closed. A playing or fading pad keeps its item, as
// both CloseAll and the pad's own LoadFromXML pass it over.
void TCartWallControl::LoadFromXML(const XmlNode& iXML) {
    TUpdateBracket bracket(this);
    CloseAll();
    const std::vector<XmlElement> slots = iXML.ChildElements();
    const size_t count = std::min(slots.size(), m_players.size());
    for (size_t i = 0; i < count; ++i) m_players[i]->LoadFromXML(slots[i]);
}

// --- Messages

void TCartWallControl::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == "EXECUTE") {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
    } else if (type == "PLAYERCONTROL_START" && iMessage->GetDataCount() > 2) {
        // The message carries the sender's object ID, which is looked up among the pads; a sender
        // that is no pad of this wall triggers nothing.
        const TObjectID sender = iMessage->GetSender();
        for (auto& player : m_players)
            if (player->GetObjectID() == sender) {
                RunTriggers(player->GetIndex());
                break;
            }
    }
}

// In index order; in PFL mode a triggered start pre-listens, and a stop moves a stack on.
void TCartWallControl::RunTriggers(int32_t iStarted) {
    // The state is read again after each step because the step before may have changed it. A pad
    // named by both the start and the stop trigger is started and, if it then plays, stopped at
    // once; one that stopped is no longer faded. The started pad itself is not left out of the
    // loop.
    TCartPlayerControl& started = *m_players[static_cast<size_t>(iStarted)];
    for (size_t j = 0; j < m_players.size(); ++j) {
        TCartPlayerControl& player = *m_players[j];
        const auto index = static_cast<int32_t>(j);
        if (started.GetStartTrigger(index) && player.GetState() == psLoaded) player.Start();
        const TPlayerState state = player.GetState();
        if (started.GetStopTrigger(index) && (state == psPlaying || state == psFading)) player.Stop();
        if (started.GetFadeTrigger(index) && player.GetState() == psPlaying) player.FadeOut();
    }
}

void TCartWallControl::ExecuteCommand(const std::string& iCommand) {
    if (iCommand == "CARTWALL CLOSE ALL") {
        CloseAll();
    } else if (iCommand == "CARTWALL STOP ALL") {
        // Pads that are fading are left to finish, unlike with a stop trigger, which ends them as
        // well.
        for (auto& player : m_players)
            if (player->GetState() == psPlaying) player->Stop();
    } else if (iCommand == "CARTWALL PFL ON") {
        SetPFLMode(true);
    } else if (iCommand == "CARTWALL PFL OFF") {
        SetPFLMode(false);
    } else if (iCommand == "CARTWALL PFL ON/OFF") {
        SetPFLMode(!m_pflMode);
    } else {
        // The forms of a pad's volume command, under the wall's ID, for every pad.
        if (!m_volumePatterns) m_volumePatterns = std::make_unique<TVolumeCommandPatterns>("CARTWALL");
        TPlayerCommandRequest request;
        if (!m_volumePatterns->Parse(iCommand, request) ||
            request.Kind != TPlayerCommandRequest::ckVolume)
            return;
        // Each pad's own volume goes into the calculation, so the result is worked out pad by pad.
        for (auto& player : m_players) player->SetVolume(request.VolumeFrom(player->GetVolume()));
    }
}

} // namespace kestrova
