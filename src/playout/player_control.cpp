/*
 * Runs one player: it loads a playlist item into an on-air source control, starts, pauses, fades
 * and stops it, and pre-listens to the same item through a second, PFL source control. m_state
 * decides which step is accepted; LoadItem needs an empty or failed player, and Unload leads back
 * to empty. Commands are resolved against the state and handed to the owner through OnCommand,
 * while the source controls report back through messages to HandleMessage. Setters work inside an
 * update bracket and collect flags, which IncUpdateState carries to the source controls and
 * NotifyChange announces to observers.
 */
#include "playout/player_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/logger.h"
#include "core/contracts/remote_controller.h"
#include "core/format.h"
#include "core/translate.h"
#include "playout/on_air_source_control.h"
#include "playout/pfl_source_control.h"
#include "playout/player_commands.h"
#include "playout/player_source_loader.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlayerControl)

namespace {

// Not on air: the item may be rewound or pre-listened on the player's own output.
bool IsOffAir(TPlayerState iState) {
    return PlayerStateIn(iState, {psLoaded, psPaused, psStopped});
}

void FollowOption(TSourceControlOptions& ioOptions, TSourceControlOption iOption, bool iOn) {
    if (iOn) ioOptions.Include(iOption);
    else ioOptions.Exclude(iOption);
}

} // namespace

TPlayerControl::TPlayerControl(const TInstanceRef& iInstance, int32_t iIndex)
    : TUpdateObject(iInstance), m_index(iIndex) {}

TPlayerControl::~TPlayerControl() = default;

void TPlayerControl::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    RegisterAudioDevices();
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController()) Observe(remotes.get());
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig()) Observe(config.get());
    // Set once both observers are registered; while it is false, BeforeDestruction does not try to
    // remove them.
    m_observingServices = true;
    // The first devices are fetched directly; later changes arrive as AUDIODEVICECONFIG_CHANGE.
    UpdateDevices();
}

void TPlayerControl::BeforeDestruction() {
    MarkClosed();
    // Waited for without the lock: the build may need locks of its own item.
    m_loader.reset();
    if (m_observingServices) {
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            StopObserving(remotes.get());
        if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig())
            StopObserving(config.get());
    }
    try {
        Unload();
    } catch (const std::exception&) {
        // Tear-down goes on: the sources go with their controls.
    }
    // Runs after Unload, when the player has let go of its sources. The prefix also covers the PFL
    // node, whose name is the section followed by _PFL.
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig())
        config->DeleteNodesByPrefix(adtPlayback, GetConfigSection());
    TUpdateObject::BeforeDestruction();
}

std::unique_ptr<TMessageQueue> TPlayerControl::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

void TPlayerControl::Observe(IObservable* iTarget) {
    if (iTarget) iTarget->AddObserver(GetMessageHandle());
}

void TPlayerControl::StopObserving(IObservable* iTarget) {
    if (iTarget && Queue()) iTarget->RemoveObserver(GetMessageHandle());
}

// These three values open the data of the player's messages, and receivers find the rest by
// position: a state change has the old state at index 3 and the new one at 4, a stop has the
// duration at 3 and the item at 4.
TVariantArray TPlayerControl::Origin() const {
    return {TVariant(static_cast<uint8_t>(m_playerType)), TVariant(m_playlistIndex),
            TVariant(m_index)};
}

// --- Change notification

void TPlayerControl::UpdateStarted() {
    m_flags = 0;
}

void TPlayerControl::CollectChanges(bool& ioChanged) {
    TUpdateObject::CollectChanges(ioChanged);
    // A flag alone makes the update count as changed, even when the base class found nothing.
    if (m_flags != 0) ioChanged = true;
}

void TPlayerControl::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    // The setters for volume, options, auto fade-out and EOF warning just store and flag their
    // value; this is where it reaches the source controls. The last two share kOptionsChanged, so
    // a new property that the controls must follow needs one of these two flags.
    if (m_flags & (kVolumeChanged | kOptionsChanged)) UpdateSourceControls();
}

void TPlayerControl::NotifyChange() {
    // The flags are taken and cleared before anything is sent, so no later call can announce them
    // a second time.
    const TChangeFlags flags = m_flags | ChangeFlags();
    m_flags = 0;
    if (flags == 0) return;
    NotifyEx(ChangeMessage(), {TVariant(static_cast<uint32_t>(flags))});
    NotifyEx("PLAYERCONTROL_CHANGE", Origin());
    if (flags & kLevelsChanged) Notify("LEVELINFO_CHANGE");
}

// Each real transition sends its own message at once, while the flags of one bracket are sent
// together. An asynchronous load that fails to start its loader therefore reports empty to loading
// and then loading to error. Setting the present state again sends nothing.
void TPlayerControl::SetState(TPlayerState iState) {
    TUpdateBracket bracket(this);
    if (iState == m_state) return;
    const TPlayerState old = m_state;
    m_state = iState;
    ReplaceFlags(kStateChanged);
    TVariantArray data = Origin();
    data.push_back(TVariant(static_cast<uint8_t>(old)));
    data.push_back(TVariant(static_cast<uint8_t>(iState)));
    NotifyEx("PLAYERCONTROL_STATECHANGE", data);
}

// --- Properties

void TPlayerControl::SetCaption(const std::string& iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_caption) return;
    m_caption = iValue;
    AddFlags(kStateChanged);
}

void TPlayerControl::SetColor(TColor iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_color) return;
    m_color = iValue;
    ReplaceFlags(kStateChanged);
}

void TPlayerControl::SetIsNext(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_isNext) return;
    m_isNext = iValue;
    AddFlags(kStateChanged);
}

void TPlayerControl::SetAutoFadeOut(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_autoFadeOut) return;
    m_autoFadeOut = iValue;
    AddFlags(kOptionsChanged);
}

void TPlayerControl::SetEOFWarning(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    if (!Differs(iValue, m_eofWarning)) return;
    m_eofWarning = iValue;
    AddFlags(kOptionsChanged);
}

void TPlayerControl::SetVolume(float iValue) {
    TUpdateBracket bracket(this);
    if (!Differs(iValue, m_volume)) return;
    m_volume = iValue;
    ReplaceFlags(kVolumeChanged);
}

void TPlayerControl::SetOptions(TPlayerControlOptions iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_options) return;
    m_options = iValue;
    ReplaceFlags(kOptionsChanged);
}

// No flag is set, because this set limits what an OPTION command may switch and does not itself
// change the playback.
void TPlayerControl::SetRuntimeOptions(TPlayerControlOptions iValue) {
    TUpdateBracket bracket(this);
    m_runtimeOptions = iValue;
}

// The request goes to the owner as a command, so m_pfl changes when the handler acts on it, and
// not at all when no handler is set.
void TPlayerControl::SetPFL(bool iValue) {
    TUpdateBracket bracket(this);
    if (m_pfl && !iValue) ExecutePlayerCommand(pcPFLOff);
    else if (!m_pfl && iValue) ExecutePlayerCommand(pcPFLOn);
}

// DoStart freezes the hook mode in m_hookFlag. Before the start the option counts; if it was on at
// the start and is switched off during play, this still returns true.
bool TPlayerControl::GetHookMode() {
    TReadBracket lock(this);
    return m_state == psLoaded ? m_options.Contains(poHookMode) : m_hookFlag;
}

TTimeValue TPlayerControl::GetPosition() {
    TReadBracket lock(this);
    return m_onAirControl ? m_onAirControl->GetPosition() : 0.0;
}

TRef<IAudioSource> TPlayerControl::GetSource() {
    TReadBracket lock(this);
    return m_onAirControl ? m_onAirControl->GetSource() : nullptr;
}

TRef<IAudioSource> TPlayerControl::GetPFLSource() {
    // This is more than a getter: it builds the PFL source control when there is none yet, and
    // raises an error when no item is loaded.
    return GetPFLSourceControl()->GetSource();
}

bool TPlayerControl::IsAfterStartNext() {
    TReadBracket lock(this);
    return m_onAirControl && m_onAirControl->IsAfterStartNext();
}

bool TPlayerControl::IsAfterEOFWarning() {
    TReadBracket lock(this);
    if (!m_item || !m_item->IsCueable()) return false;
    // The on-air control wins while it plays or fades, even if the item is pre-listened at the
    // same time. In the other states the PFL position counts, and without PFL there is no warning.
    TRef<ISourceControl> control;
    if (m_state == psPlaying || m_state == psFading) control = m_onAirControl;
    else if (m_pfl) control = m_pflControl;
    if (!control) return false;
    // With a display end of 180 and a warning of 10 this turns true just after position 170.
    return control->GetSource()->GetPosition() > m_item->GetEffectiveDisplayEnd() - m_eofWarning;
}

int32_t TPlayerControl::GetLevelChannelCount() {
    TReadBracket lock(this);
    // The meters follow the PFL control during pre-listening, even when the player is also on air.
    TRef<ILevelInfo> levels = Supports<ILevelInfo>(m_pfl ? m_pflControl : m_onAirControl);
    return levels ? levels->GetLevelChannelCount() : 0;
}

bool TPlayerControl::GetLevels(TLevelArray& oLevels) {
    TReadBracket lock(this);
    TRef<ILevelInfo> levels = Supports<ILevelInfo>(m_pfl ? m_pflControl : m_onAirControl);
    return levels && levels->GetLevels(oLevels);
}

// --- Owner events

void TPlayerControl::Open(const TRef<IPlaylistItem>& iItem,
                          const TRef<ISourceControl>& iSourceControl) {
    if (OnOpen) OnOpen(*this, iItem, iSourceControl);
}

void TPlayerControl::CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
    // Without a handler ioAccept keeps the value the caller gave it.
    if (OnCanOpen) OnCanOpen(*this, iItem, ioAccept);
}

// Turns the toggle commands into a definite one for the present state and passes other commands on
// as they are. The bracket stays open across the handler, so the state cannot be changed by
// another thread between the choice and its execution. A paused player shows the differences:
// pcStartPause and pcStartPauseStop start it, pcPauseStop and pcStartStop stop it, and
// pcStartFadeOut fades it.
void TPlayerControl::ExecutePlayerCommand(TPlayerCommand iCommand) {
    TUpdateBracket bracket(this);
    if (!OnCommand) return;
    TPlayerCommand command = iCommand;
    switch (iCommand) {
    case pcStartPause:
        command = PlayerStateIn(m_state, {psPlaying, psEOF}) ? pcPause : pcStart;
        break;
    case pcPauseStop:
        command = m_state == psPlaying ? pcPause : pcStop;
        break;
    case pcStartPauseStop:
        if (PlayerStateIn(m_state, {psEmpty, psLoaded, psPaused})) command = pcStart;
        else command = m_state == psPlaying ? pcPause : pcStop;
        break;
    case pcStartStop:
        command = PlayerStateIn(m_state, {psPlaying, psEOF, psError, psPaused}) ? pcStop : pcStart;
        break;
    case pcStartFadeOut:
        command = PlayerStateIn(m_state, {psPlaying, psEOF, psError, psPaused}) ? pcFadeOut : pcStart;
        break;
    case pcPFLOnOff:
        command = m_pfl ? pcPFLOff : pcPFLOn;
        break;
    default:
        break;
    }
    OnCommand(*this, command);
}

// --- Devices

void TPlayerControl::HoldDevice(const TRef<IPlaybackDevice>& iDevice, std::vector<TRef<IInterface>>& ioLockers) {
    try {
        ioLockers.push_back(iDevice->GetLocker());
    } catch (const std::exception& e) {
        // An output that cannot start now is not held; each load tries it again and shows the
        // error on the player, and the player itself stays usable.
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, Format("%s: %s", iDevice->GetID(), e.what()));
    }
}

// Takes new lockers for the main device and its region devices without touching the player's own
// fields, so UpdateDevices can call it before it opens its bracket.
TPlayerControl::TDeviceSet TPlayerControl::TakeDevices(const std::string& iNode) {
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    TDeviceSet set;
    if (!config) return set;
    set.Device = config->GetPlaybackDevice(iNode);
    if (set.Device) HoldDevice(set.Device, set.Lockers);
    set.Regions = config->GetRegionDevices(iNode);
    if (set.Regions)
        for (int32_t i = 0; i < set.Regions->GetCount(); ++i)
            if (TRef<IPlaybackDevice> region = set.Regions->GetItem(i)) HoldDevice(region, set.Lockers);
    return set;
}

void TPlayerControl::MoveSource(const TRef<ISourceControl>& iControl, const TDeviceSet& iDevices) {
    TRef<IAudioSource> source = iControl->GetSource();
    // A source that cannot change its device stays where it is; the new device then applies from
    // the next source built.
    if (source && source->CanChangeDevice(iDevices.Device, iDevices.Regions))
        source->ChangeDevice(iDevices.Device, iDevices.Regions);
}

void TPlayerControl::UpdateDevices() {
    const std::string section = GetConfigSection();
    TDeviceSet onAir = TakeDevices(section);
    TDeviceSet pfl = TakeDevices(section + "_PFL");
    TUpdateBracket bracket(this);
    auto moved = [](const TRef<IPlaybackDevice>& oldDevice, const TRef<IPlaybackDeviceList>& oldRegions,
                    const TDeviceSet& now) {
        // A missing old region list counts as moved, so the source is then offered the devices
        // again even if the main device is the same.
        return oldDevice.get() != now.Device.get() ||
               !(oldRegions && oldRegions->Equals(TRef<IAudioDeviceList>(now.Regions.get())));
    };
    if (m_onAirControl && moved(m_device, m_regionDevices, onAir)) MoveSource(m_onAirControl, onAir);
    if (m_pflControl && moved(m_pflDevice, m_pflRegionDevices, pfl)) MoveSource(m_pflControl, pfl);
    m_device = onAir.Device;
    m_regionDevices = onAir.Regions;
    // The new lockers were taken before the old ones are dropped here, so a device that stays in
    // use is held without a gap. The sources have been moved by now, which is why the old devices
    // must not be released earlier.
    m_lockers = std::move(onAir.Lockers);
    m_pflDevice = pfl.Device;
    m_pflRegionDevices = pfl.Regions;
    m_pflLockers = std::move(pfl.Lockers);
}

// --- Loading

void TPlayerControl::LoadItem(const TRef<IPlaylistItem>& iItem, bool iAsync,
                              const TRef<ISourceControl>& iSourceControl) {
    TUpdateBracket bracket(this);
    // A loaded player must be unloaded first; a request in any other state, or during
    // pre-listening, is ignored without an error.
    if (m_pfl || (m_state != psEmpty && m_state != psError)) return;
    // Set before the build, so that a player in the error state still knows which item failed.
    m_item = iItem;
    if (iSourceControl && TakeOverPrebuffered(iSourceControl)) return;
    try {
        if (iAsync) {
            // The state comes first because FinishAsyncLoad drops a result that arrives in any
            // state but psLoading. If the loader cannot be made, the handler below turns the state
            // into psError.
            SetState(psLoading);
            m_loader.reset(); // an earlier build whose answer is dropped
            m_loader = std::make_unique<TPlayerSourceLoader>(Instance(), GetMessageHandle(), m_item,
                                                             m_device, m_regionDevices);
        } else {
            AttachSourceControl(
                TOnAirSourceControl::Create(Instance(), m_item, m_device, m_regionDevices));
        }
    } catch (const std::exception& e) {
        m_errorMessage = e.what();
        SetState(psError);
    }
}

bool TPlayerControl::TakeOverPrebuffered(const TRef<ISourceControl>& iSourceControl) {
    try {
        TRef<IAudioSource> source = iSourceControl->GetSource();
        if (!source || !source->CanChangeDevice(m_device, m_regionDevices)) return false;
        // The source was built ahead for some other output, so it has to move to this player's
        // devices before it is attached. If it cannot, false sends LoadItem on to a normal build.
        source->ChangeDevice(m_device, m_regionDevices);
        iSourceControl->Stop();
        AttachSourceControl(iSourceControl);
        return true;
    } catch (const std::exception&) {
        return false; // built anew below
    }
}

void TPlayerControl::FinishAsyncLoad() {
    // A loader still running is a newer load's; the answer of the one it replaced is stale.
    if (!m_loader || !m_loader->Finished()) return;
    std::unique_ptr<TPlayerSourceLoader> loader = std::move(m_loader);
    loader->WaitFor();
    // Taken before the checks, so that a result nobody wants any more is released on return.
    TRef<TOnAirSourceControl> control = loader->TakeControl();
    if (m_state != psLoading) return; // unloaded meanwhile: the control goes with this scope
    if (!loader->Succeeded()) {
        m_errorMessage = loader->ErrorText();
        SetState(psError);
        return;
    }
    try {
        AttachSourceControl(TRef<ISourceControl>(control.get()));
    } catch (const std::exception& e) {
        m_errorMessage = e.what();
        SetState(psError);
    }
}

void TPlayerControl::AttachSourceControl(const TRef<ISourceControl>& iSourceControl) {
    TUpdateBracket bracket(this);
    // The control's item replaces the one given to LoadItem, so player and control refer to the
    // same object and the sender check for PLAYLISTITEM_CHANGE fits.
    m_item = iSourceControl->GetItem();
    m_onAirControl = iSourceControl;
    // Volume and options are set before the state becomes psLoaded, so whoever reacts to that
    // state finds the control ready to start.
    UpdateSourceControls();
    Observe(m_onAirControl.get());
    Observe(m_item.get());
    SetState(psLoaded);
    AddFlags(kLevelsChanged);
}

void TPlayerControl::UpdateSourceControls() {
    if (m_onAirControl) {
        // The bracket groups the settings into one update of the control. Its options are read
        // first and changed one at a time, so those not named here keep their value.
        TUpdateBracket bracket(m_onAirControl.get());
        m_onAirControl->SetVolume(m_volume);
        m_onAirControl->SetEOFWarning(m_eofWarning);
        TSourceControlOptions options = m_onAirControl->GetOptions();
        FollowOption(options, scoHookMode, m_options.Contains(poHookMode) || m_hookFlag);
        FollowOption(options, scoAutoFadeOut, m_autoFadeOut);
        FollowOption(options, scoLogging, m_options.Contains(poLogging));
        FollowOption(options, scoLoop, m_options.Contains(poLoopAudio));
        m_onAirControl->SetOptions(options);
    }
    // Pre-listening shares volume, hook and loop with the player, but the EOF warning, auto
    // fade-out and logging are not passed to it.
    if (m_pflControl) {
        TUpdateBracket bracket(m_pflControl.get());
        m_pflControl->SetVolume(m_volume);
        TSourceControlOptions options = m_pflControl->GetOptions();
        FollowOption(options, scoHookMode, m_options.Contains(poHookMode));
        FollowOption(options, scoLoop, m_options.Contains(poLoopAudio));
        m_pflControl->SetOptions(options);
    }
}

void TPlayerControl::Unload() {
    TUpdateBracket bracket(this);
    // PFL must end first: SwitchPFL does nothing once the state is psEmpty, and it needs the
    // control, or the item to build one from.
    SwitchPFL(false);
    ReleaseSourceControl();
    ReleasePFLSourceControl();
    ReleaseItem();
    SetState(psEmpty);
    // With poResetLoop or poResetHook set, loop or hook mode lasts for one item: it is cleared
    // here and the next item starts without it.
    TPlayerControlOptions options = m_options;
    if (options.Contains(poResetLoop)) options.Exclude(poLoopAudio);
    if (options.Contains(poResetHook)) options.Exclude(poHookMode);
    if (options != m_options) {
        m_options = options;
        AddFlags(kOptionsChanged);
    }
    AddFlags(kLevelsChanged);
}

void TPlayerControl::ReleaseSourceControl() {
    TUpdateBracket bracket(this);
    if (!m_onAirControl) return;
    // Messages already queued may still arrive after this; with the pointer cleared, HandleMessage
    // no longer takes them for its own control's.
    StopObserving(m_onAirControl.get());
    m_onAirControl = nullptr;
}

void TPlayerControl::ReleasePFLSourceControl() {
    TUpdateBracket bracket(this);
    if (!m_pflControl) return;
    StopObserving(m_pflControl.get());
    m_pflControl = nullptr;
}

void TPlayerControl::ReleaseItem() {
    TUpdateBracket bracket(this);
    if (!m_item) return;
    StopObserving(m_item.get());
    m_item = nullptr;
}

// --- Playing

bool TPlayerControl::DoStart() {
    TUpdateBracket bracket(this);
    // Without poIndependentPFL a player that is being pre-listened cannot go on air; the caller
    // gets false and the state stays as it was.
    if (m_pfl && !m_options.Contains(poIndependentPFL)) return false;
    if ((m_state != psLoaded && m_state != psPaused) || !m_onAirControl) return false;
    m_hookFlag = m_options.Contains(poHookMode);
    try {
        m_onAirControl->Play();
    } catch (const std::exception& e) {
        // Nothing sounds: the player shows the error as for a failed load, and its owner moves on.
        m_errorMessage = e.what();
        SetState(psError);
        return false;
    }
    // Observers see the state change before the start message. A resume after a pause comes
    // through here too, so it sends another start message.
    SetState(psPlaying);
    TVariantArray data = Origin();
    data.push_back(TVariant(m_item));
    NotifyEx("PLAYERCONTROL_START", data);
    return true;
}

// Closes what a start message opened and is sent when the player leaves psPlaying or psFading.
// Start, pause, start, stop gives two starts and two stops, each stop with its own duration.
void TPlayerControl::PostStop(TTimeValue iDuration) {
    TVariantArray data = Origin();
    data.push_back(TVariant(iDuration));
    data.push_back(TVariant(m_item));
    NotifyEx("PLAYERCONTROL_STOP", data);
}

void TPlayerControl::DoStop() {
    TUpdateBracket bracket(this);
    if (!PlayerStateIn(m_state, {psPlaying, psFading, psEOF, psPaused}) || !m_onAirControl) return;
    // The duration is read before the control is stopped, as stopping may reset it.
    TTimeValue duration = m_onAirControl->GetPlaybackDuration();
    m_onAirControl->Stop();
    // From psPaused or psEOF the stop message has already gone out, so it is not repeated.
    if (m_state == psPlaying || m_state == psFading) PostStop(duration);
    SetState(psStopped);
}

bool TPlayerControl::DoPause() {
    TUpdateBracket bracket(this);
    if ((m_state != psPlaying && m_state != psFading) || !m_onAirControl) return false;
    TTimeValue duration = m_onAirControl->GetPlaybackDuration();
    m_onAirControl->Pause();
    PostStop(duration);
    SetState(psPaused);
    return true;
}

void TPlayerControl::DoReset() {
    TUpdateBracket bracket(this);
    // A playing or fading player is left alone. The states accepted here have already sent their
    // stop message, so none is sent now.
    if (!PlayerStateIn(m_state, {psEOF, psPaused, psStopped}) || !m_onAirControl) return;
    m_onAirControl->Stop();
    SetState(psLoaded);
}

void TPlayerControl::DoFadeOut() {
    TUpdateBracket bracket(this);
    if (m_state != psPlaying || !m_onAirControl) return;
    m_onAirControl->FadeOut();
    // No stop message yet: the item is still audible, and the message follows when the control
    // reports its end or the player is stopped or paused.
    SetState(psFading);
}

// --- Pre-listening

TRef<ISourceControl> TPlayerControl::GetPFLSourceControl() {
    TUpdateBracket bracket(this);
    // The control is kept between uses, and with it the output chosen when it was built.
    if (m_pflControl) return m_pflControl;
    if (!m_item) throw EMessage(_("No item"));
    // Off air, the player's own output is free for pre-listening.
    const bool ownOutput = m_options.Contains(poPFLOutputPlayback) &&
                           PlayerStateIn(m_state, {psLoaded, psEOF, psPaused, psStopped});
    try {
        m_pflControl = TPFLSourceControl::Create(Instance(), m_item,
                                                 ownOutput ? m_device : m_pflDevice,
                                                 ownOutput ? m_regionDevices : m_pflRegionDevices);
        Observe(m_pflControl.get());
    } catch (const std::exception& e) {
        // Also clears a control that was built but could not be observed, so the next call starts
        // anew.
        ReleasePFLSourceControl();
        throw EMessage(Format(_("Error opening PFL source: %s"), e.what()));
    }
    return m_pflControl;
}

void TPlayerControl::SwitchPFL(bool iOn) {
    TUpdateBracket bracket(this);
    if (iOn == m_pfl || m_state == psEmpty || m_state == psError) return;
    TRef<ISourceControl> pfl = GetPFLSourceControl();
    TRef<IRemoteController> remotes = Instance()->GetRemoteController();
    if (iOn) {
        if (m_options.Contains(poIndependentPFL) || IsOffAir(m_state)) {
            Reset();
            if (m_options.Contains(poIndependentPFLEndMon) && !IsOffAir(m_state)) pfl->EndMon(-1);
            else pfl->Play();
            // Set after the playback call has returned. If that call raises an error, the player
            // stays out of PFL and BeginPFL is not sent, which keeps BeginPFL and EndPFL in pairs.
            m_pfl = true;
            if (remotes) remotes->BeginPFL();
            NotifyEx("PLAYERCONTROL_PFLON", Origin());
        }
    } else {
        pfl->Stop();
        if (TRef<IAudioSource> source = pfl->GetSource();
            source && source->GetCapabilities().Contains(ascCueMode))
            source->CueModeOff();
        // The output was chosen for the state at that time; dropping the control makes the next
        // PFL choose between the player's own output and the PFL output again.
        if (m_options.Contains(poPFLOutputPlayback)) ReleasePFLSourceControl();
        m_pfl = false;
        if (remotes) remotes->EndPFL();
        NotifyEx("PLAYERCONTROL_PFLOFF", Origin());
    }
    ReplaceFlags(kStateChanged | kLevelsChanged);
}

// --- Messages

void TPlayerControl::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    const TObjectID sender = iMessage->GetSender();
    // Messages arrive later than the event they tell of, so the sender is compared with the
    // controls held now; one from a released control matches neither.
    const bool fromOnAir = m_onAirControl && sender == m_onAirControl->GetObjectID();
    const bool fromPFL = m_pflControl && sender == m_pflControl->GetObjectID();
    if (type == "EXECUTE") {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
    } else if (type == "PLAYERCONTROL_BUILDREADY") {
        FinishAsyncLoad();
    } else if (type == "SOURCECONTROL_EOF") {
        // An end that arrives after the player was stopped or paused is ignored, so no second stop
        // message is sent for the same start.
        if (fromOnAir && (m_state == psPlaying || m_state == psFading)) {
            PostStop(iMessage->GetDataCount() > 0 ? iMessage->GetData(0).AsDouble() : 0.0);
            SetState(psEOF);
        } else if (fromPFL && m_options.Contains(poAutoStopPFL)) {
            SwitchPFL(false);
        }
    } else if (type == "SOURCECONTROL_STARTNEXT") {
        // Nothing is stored here: the flags make observers ask again, and IsAfterStartNext then
        // reads the answer from the control.
        if (fromOnAir && m_state == psPlaying) AddFlags(kAllChanged);
    } else if (type == "SOURCECONTROL_FADE") {
        // After DoFadeOut the state is already psFading, so this acts on fades the control began
        // by itself.
        if (fromOnAir && m_state == psPlaying) SetState(psFading);
    } else if (type == "SOURCECONTROL_EOFWARNING") {
        if (fromOnAir) NotifyEx("PLAYERCONTROL_EOFWARNING", Origin());
    } else if (type == "PLAYLISTITEM_CHANGE") {
        if (m_item && sender == m_item->GetObjectID()) Notify("PLAYERCONTROL_ITEMCHANGE");
    } else if (type == "AUDIODEVICECONFIG_CHANGE") {
        UpdateDevices();
    }
}

} // namespace kestrova
