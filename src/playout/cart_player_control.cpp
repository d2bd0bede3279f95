/*
 * Turns player commands and source messages into loading, starting, stopping and pre-listening on
 * one pad, with the pad's own stack as the only supply of items. Commands meet in
 * ExecutePlayerCommand, which diverts starts and stops to the pre-listen in PFL mode. Stack edits
 * come back through CanDeleteStackItem, which unloads an idle item, and LoadFirst then refills the
 * empty pad. Pad and stack share one lock, and AfterConstruction has to run before any method that
 * uses the stack, because it creates it.
 */
#include "playout/cart_player_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/mutex_instance_object.h"
#include "core/translate.h"
#include "playout/cart_player_control_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TCartPlayerControl)

namespace {

// Not on air: the loaded item may leave the stack, and another may be opened.
bool CartStateIsIdle(TPlayerState iState) {
    // psPlaying, psEOF and psFading are left out and so count as on air; a pad in psError is idle,
    // so a failed item can be removed or replaced.
    return PlayerStateIn(iState, {psEmpty, psLoaded, psError, psPaused, psStopped});
}

} // namespace

// A negative count is clamped to 0 before the cast, which would otherwise give a huge size.
// m_playerCount must stay declared before the trigger vectors, since members initialise in
// declaration order and it sizes them.
TCartPlayerControl::TCartPlayerControl(const TInstanceRef& iInstance, int32_t iIndex,
                                       TRef<IMutex> iSharedLock, int32_t iPlayerCount)
    : TPlayerControl(iInstance, iIndex), m_sharedLock(std::move(iSharedLock)),
      m_playerCount(static_cast<size_t>(std::max(iPlayerCount, 0))),
      m_startTriggers(m_playerCount), m_stopTriggers(m_playerCount), m_fadeTriggers(m_playerCount) {
    SetPlayerType(ptCartPlayer);
}

void TCartPlayerControl::AfterConstruction() {
    TPlayerControl::AfterConstruction();
    // Must come before the stack is built, because the stack takes whatever Mutex() returns at
    // that point.
    if (m_sharedLock) SetSharedLock(m_sharedLock);
    m_stack = NewWithSharedLock<TCartPlayerControlPlaylist>(TRef<IMutex>(Mutex()), Instance(), this);
    SetRuntimeOptions(kRuntimeOptions);
    // Shown numbers count from 1, the index from 0: pad 0 is "CARTWALL 1" here but "Cartwall0" in
    // GetConfigSection.
    SetCommandID(Format("CARTWALL %d", GetIndex() + 1));
    SetCaption(std::to_string(GetIndex() + 1));
    TTimeValue eofWarning = 0;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        eofWarning = config->ReadInteger(ccMain, "Cartwall", "EOFWarning", 0);
    SetEOFWarning(eofWarning);
}

void TCartPlayerControl::BeforeDestruction() {
    // First: from here on the stack calls nothing of this pad.
    if (m_stack) m_stack->DetachPlayer();
    TPlayerControl::BeforeDestruction();
}

std::string TCartPlayerControl::GetConfigSection() {
    return Format("Cartwall%d", GetIndex());
}

void TCartPlayerControl::RegisterAudioDevices() {
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    if (!config) return;
    const std::string id = GetConfigSection();
    const std::string prefix = _("Cartwall") + "\\" + Format(_("Player %d"), GetIndex() + 1) + "\\";
    // The section name doubles as device id, so pad 0 registers "Cartwall0" and "Cartwall0_PFL".
    config->AddNode(adtPlayback, id, "Cartwall", prefix + _("Playback"), IPlaybackDevice::IID, true);
    config->AddNode(adtPlayback, id + "_PFL", "Cartwall_PFL", prefix + _("PFL"), IPlaybackDevice::IID,
                    true);
}

// --- Properties

void TCartPlayerControl::SetPFLMode(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_pflMode) return;
    m_pflMode = iValue;
    // Leaving PFL mode also ends a running pre-listen; entering it starts nothing until a start
    // command arrives.
    if (!iValue) SwitchPFL(false);
    AddFlags(kAllChanged);
}

// Needs no lock, as m_playerCount is const. With 8 pads, 0 to 7 pass while -1 and 8 raise.
void TCartPlayerControl::CheckTriggerIndex(int32_t iIndex) const {
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_playerCount)
        throw ERangeError(Format(_("Cart player index out of range (%d)"), iIndex));
}

bool TCartPlayerControl::GetTrigger(const std::vector<bool>& iTriggers, int32_t iIndex) {
    CheckTriggerIndex(iIndex);
    TReadBracket lock(this);
    return iTriggers[static_cast<size_t>(iIndex)];
}

void TCartPlayerControl::SetTrigger(std::vector<bool>& ioTriggers, int32_t iIndex, bool iValue) {
    CheckTriggerIndex(iIndex);
    TUpdateBracket bracket(this);
    if (ioTriggers[static_cast<size_t>(iIndex)] == iValue) return;
    ioTriggers[static_cast<size_t>(iIndex)] = iValue;
    AddFlags(kAllChanged);
}

// The wall passes poAutoFadeOut on to its pads: a pad fades at its item's fade-out marker.
void TCartPlayerControl::SetOptions(TPlayerControlOptions iValue) {
    TUpdateBracket bracket(this);
    TPlayerControl::SetOptions(iValue);
    SetAutoFadeOut(iValue.Contains(poAutoFadeOut));
}

// --- The stack

TRef<IPlaylist> TCartPlayerControl::GetStack() {
    return TRef<IPlaylist>(m_stack.get());
}

// Gives -1 when nothing is loaded or the loaded item is not in the stack; MoveInStack relies on
// that value.
int32_t TCartPlayerControl::GetStackIndex() {
    TReadBracket lock(this);
    TRef<IPlaylistItem> item = GetItem();
    return item ? m_stack->IndexOf(IBaseList::TItem(item.get())) : -1;
}

void TCartPlayerControl::SetStackIndex(int32_t iValue) {
    TUpdateBracket bracket(this);
    // The item comes from the stack, so Open takes its loading branch and leaves the stack's
    // contents alone.
    Open(m_stack->GetItem(iValue), nullptr);
}

void TCartPlayerControl::CanDeleteStackItem(int32_t iIndex, bool iClearing, bool& ioAccept) {
    TRef<IPlaylistItem> item = GetItem();
    // For an item other than the loaded one, ioAccept keeps the value the caller passed in.
    if (!item || m_stack->GetItem(iIndex).get() != item.get()) return;
    if (CartStateIsIdle(GetState())) {
        Unload();
        // Deleting the loaded item singly keeps the triggers; only a clear resets them.
        if (iClearing) {
            m_startTriggers.assign(m_playerCount, false);
            m_stopTriggers.assign(m_playerCount, false);
            m_fadeTriggers.assign(m_playerCount, false);
            AddFlags(kAllChanged);
        }
        ioAccept = true;
    } else {
        ioAccept = false;
    }
}

void TCartPlayerControl::IncUpdateState() {
    TPlayerControl::IncUpdateState();
    LoadFirst();
}

void TCartPlayerControl::LoadFirst() {
    // The null test matters because the stack is created only after the base's AfterConstruction
    // has run. A pad that already holds an item keeps it.
    if (GetState() != psEmpty || !m_stack || m_stack->GetCount() == 0) return;
    LoadItem(m_stack->GetItem(0), true);
}

void TCartPlayerControl::MoveInStack(int32_t iStep, bool iAsync) {
    const int32_t count = m_stack->GetCount();
    if (count == 0) return;
    // Read before Unload, since the index is looked up from the loaded item.
    const int32_t current = GetStackIndex();
    int32_t next = 0;
    if (current < 0) next = iStep > 0 ? 0 : count - 1;
    else next = (current + iStep + count) % count;
    Unload();
    LoadItem(m_stack->GetItem(next), iAsync);
}

// --- Opening

void TCartPlayerControl::Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>&) {
    TUpdateBracket bracket(this);
    if (!iItem || iItem.get() == GetItem().get()) return;
    if (m_stack->IndexOf(IBaseList::TItem(iItem.get())) < 0) {
        // A playing item stays in the stack; the new one follows it and loads when it ends.
        TUpdateBracket stackBracket(m_stack.get());
        // Both steps share one stack bracket, so the pad doesn't react to the empty stack in
        // between. Clearing unloads an idle item through CanDeleteStackItem, and LoadFirst then
        // picks up the new one.
        m_stack->Clear();
        m_stack->Add(IBaseList::TItem(iItem.get()));
    } else {
        Unload();
        LoadItem(iItem, true);
    }
}

void TCartPlayerControl::Close() {
    TUpdateBracket bracket(this);
    // Goes through the stack so that CanDeleteStackItem decides: an idle item is unloaded, one on
    // air stays.
    m_stack->Clear();
}

void TCartPlayerControl::CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
    TPlayerControl::CanOpen(iItem, ioAccept);
    // Can only widen the base's answer; a yes from the base is not withdrawn here.
    if (CartStateIsIdle(GetState()) && iItem && iItem->IsPlayable()) ioAccept = true;
}

// --- Commands

void TCartPlayerControl::Stop() {
    TUpdateBracket bracket(this);
    if (!GetItem()) return;
    ExecutePlayerCommand(pcStop);
    // A lone item is rewound and stays loaded. The pcStop command by itself doesn't move on in the
    // stack; this method adds that step.
    if (m_stack->GetCount() < 2) Reset();
    else MoveInStack(1, true);
}

bool TCartPlayerControl::FadesOnStop() {
    TRef<IPlaylistItem> item = GetItem();
    return item && item->GetOptions().Contains(pioFadeOnStop);
}

void TCartPlayerControl::StopOrFadeOut() {
    if (FadesOnStop()) DoFadeOut();
    else Stop();
}

void TCartPlayerControl::StartPad() {
    if (GetPFL() && GetOptions().Contains(poAutoPFLOff)) SwitchPFL(false);
    DoStart();
}

void TCartPlayerControl::ExecutePlayerCommand(TPlayerCommand iCommand) {
    TUpdateBracket bracket(this);
    // Read once, so each case decides on the state from before the command.
    const TPlayerState state = GetState();
    switch (iCommand) {
    case pcNone:
        break;
    case pcStart:
        if (m_pflMode) SwitchPFL(true);
        else StartPad();
        break;
    case pcPause:
        DoPause();
        break;
    case pcStop:
        if (m_pflMode) {
            SwitchPFL(false);
        } else if (FadesOnStop()) {
            DoFadeOut();
        } else {
            // Stop() can't be used here: it executes pcStop itself, and the two would call each
            // other without end.
            DoStop();
            DoReset();
        }
        break;
    case pcFadeOut:
        DoFadeOut();
        break;
    case pcStartPause:
        if (m_pflMode) TogglePFL();
        else if (PlayerStateIn(state, {psPlaying, psEOF})) DoPause();
        else StartPad();
        break;
    case pcPauseStop:
        if (m_pflMode) SwitchPFL(false);
        else if (state == psPlaying) DoPause();
        else StopOrFadeOut();
        break;
    // A loaded or paused pad starts and a playing one pauses; in other states, psEOF among them,
    // it stops or fades. Under pcStartPause, psEOF pauses instead.
    case pcStartPauseStop:
        if (m_pflMode) TogglePFL();
        else if (PlayerStateIn(state, {psLoaded, psPaused})) StartPad();
        else if (state == psPlaying) DoPause();
        else StopOrFadeOut();
        break;
    case pcStartStop:
        if (m_pflMode) TogglePFL();
        else if (PlayerStateIn(state, {psPlaying, psEOF, psError, psPaused})) StopOrFadeOut();
        else StartPad();
        break;
    case pcStartFadeOut:
        if (m_pflMode) TogglePFL();
        else if (PlayerStateIn(state, {psPlaying, psEOF, psError, psPaused})) DoFadeOut();
        else StartPad();
        break;
    case pcPFLOn:
        SwitchPFL(true);
        break;
    case pcPFLOff:
        SwitchPFL(false);
        break;
    case pcPFLOnOff:
        TogglePFL();
        break;
    case pcReset:
        DoReset();
        break;
    case pcClose:
        m_stack->Clear();
        break;
    case pcNext:
        // With a single item MoveInStack would arrive at the same index and reload it.
        if (m_stack->GetCount() >= 2) MoveInStack(1, false);
        break;
    case pcPrevious:
        if (m_stack->GetCount() >= 2) MoveInStack(-1, false);
        break;
    }
}

// --- Messages

void TCartPlayerControl::HandleMessage(const TMessageRef& iMessage) {
    // Sender and state are checked before the base handles the message, because that may already
    // change them. Comparing the sender ignores ends reported by other sources.
    TRef<ISourceControl> onAir = GetOnAirSourceControl();
    // Only an end of what plays: a late one of an item rewound meanwhile moves nothing on.
    const bool endOnAir = iMessage->GetMessageType() == "SOURCECONTROL_EOF" && onAir &&
                          iMessage->GetSender() == onAir->GetObjectID() &&
                          PlayerStateIn(GetState(), {psPlaying, psFading});
    TPlayerControl::HandleMessage(iMessage);
    // A cart that played to its end rewinds, and a stack moves on to its next item.
    if (endOnAir) Stop();
}

} // namespace kestrova
