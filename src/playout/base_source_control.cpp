/*
 * Joins a playlist item and the audio source built from it into one control with a state: stopped,
 * playing, fading, paused or at its end. Commands act on the source and then set the state; the
 * source's end, end of fade and cue events come back through HandleMessage and move the state on.
 * Changes of the item arrive the same way and renew the cue data. AfterConstruction has to run
 * before use, as it reads the duration, builds the cue items and starts observing;
 * BeforeDestruction ends the observing and releases the source.
 */
#include "playout/base_source_control.h"

#include "core/clock.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/exceptions.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "playlist/cue_data/cue_data.h"
#include "playlist/cue_data/marker_cue_data_item.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseSourceControl)

namespace {
constexpr TChangeFlags kVolumeChanged = 1;
constexpr TChangeFlags kAllChanged = 0xFFFFFFFFu;

// Commands on the source as one change of it.
using TSourceBracket = TUpdateBracket<IAudioSource>;
} // namespace

const TRef<IPlaybackDevice>& TBaseSourceControl::RequireDevice(const TRef<IPlaybackDevice>& iDevice) {
    if (!iDevice) throw EMessage(_("No audio device."));
    return iDevice;
}

TRef<TBaseSourceControl> TBaseSourceControl::Create(const TInstanceRef& iInstance,
                                                    const TRef<IPlaylistItem>& iItem,
                                                    const TRef<IPlaybackDevice>& iDevice,
                                                    const TRef<IPlaybackDeviceList>& iRegionDevices) {
    return NewControl<TBaseSourceControl>(iInstance, iItem, iDevice, iRegionDevices);
}

TRef<TBaseSourceControl> TBaseSourceControl::CreateFromMultiPlaylist(
    const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
    const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
    const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>&) {
    return NewControlFromMultiPlaylist<TBaseSourceControl>(iInstance, iItem, iItems, iRegions,
                                                           iDevice);
}

TRef<IPlaylistItem> TBaseSourceControl::NewSilenceItem(const TInstanceRef& iInstance) {
    return TRef<IPlaylistItem>(iInstance->GetFactory()->CreateSilencePlaylistItem().get());
}

TBaseSourceControl::TBaseSourceControl(const TInstanceRef& iInstance,
                                       const TRef<IPlaylistItem>& iItem,
                                       const TRef<IAudioSource>& iSource)
    : TUpdateObject(iInstance), m_source(iSource), m_item(iItem) {
    SetChangeMessage("SOURCECONTROL_CHANGE");
}

void TBaseSourceControl::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    if (!m_source) throw ELogicError("The item built no audio source.");
    m_levelInfo = Supports<ILevelInfo>(m_source);
    m_cueable = m_item->IsCueable();
    if (m_cueable) {
        m_source->Reset(false); // the options are still empty: no hook mode
        m_duration = m_source->GetDuration();
        // Done before AddObserver, so this change of the item does not come back as a message and
        // set off UpdateCueData once more.
        m_item->SetDuration(m_duration); // the item learns the true length of its audio
    }
    m_eofWarningItem = TRef<ICueDataItem>(New<TEOFWarningCueDataItem>(Instance()).get());
    // The index in m_markers is the cue type itself; UpdateCueData relies on this when it asks the
    // item for position i.
    for (size_t i = 0; i < m_markers.size(); ++i)
        m_markers[i] = TRef<ICueDataItem>(
            New<TMarkerCueDataItem>(Instance(), 0.0, static_cast<TCuePositionType>(i)).get());
    m_item->AddObserver(GetMessageHandle());
    m_source->AddObserver(GetMessageHandle());
    // Stays false when construction raised earlier, so BeforeDestruction does not remove observers
    // that were never added.
    m_observing = true;
    UpdateCueData();
}

void TBaseSourceControl::BeforeDestruction() {
    {
        TUpdateBracket bracket(this);
        // Told here, not in the C++ destructor, so that a PFL control still lowers the count.
        if (m_state == scsPlaying || m_state == scsFading) DoStopped();
    }
    MarkClosed();
    if (m_observing && Queue()) {
        m_item->RemoveObserver(GetMessageHandle());
        m_source->RemoveObserver(GetMessageHandle());
    }
    TUpdateObject::BeforeDestruction();
    m_levelInfo = nullptr;
    m_source = nullptr;
}

std::unique_ptr<TMessageQueue> TBaseSourceControl::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

// --- Queries

TRef<IPlaylistItem> TBaseSourceControl::GetItem() {
    TReadBracket lock(this);
    return m_item;
}

TRef<IAudioSource> TBaseSourceControl::GetSource() {
    TReadBracket lock(this);
    return m_source;
}

bool TBaseSourceControl::IsPlaying() {
    TReadBracket lock(this);
    return m_source->GetIsPlaying();
}

TTimeValue TBaseSourceControl::GetPosition() {
    TReadBracket lock(this);
    return m_cueable ? m_source->GetPosition() : 0.0;
}

// Counted from the latest Play in milliseconds and returned in seconds: 2500 ticks give 2.5. It
// runs on through a pause, and the next Play starts it again from 0.
TTimeValue TBaseSourceControl::GetPlaybackDuration() {
    TReadBracket lock(this);
    return static_cast<TTimeValue>(TickCount64() - m_startTick) / 1000.0;
}

int32_t TBaseSourceControl::GetLevelChannelCount() {
    TReadBracket lock(this);
    return m_levelInfo ? m_levelInfo->GetLevelChannelCount() : 0;
}

bool TBaseSourceControl::GetLevels(TLevelArray& oLevels) {
    TReadBracket lock(this);
    return m_levelInfo && m_levelInfo->GetLevels(oLevels);
}

// --- Settings

void TBaseSourceControl::SetPosition(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    if (!m_cueable) return;
    m_source->SetPosition(iValue);
    if (m_state == scsEOF) SetState(scsPaused); // so that Play resumes from here
}

void TBaseSourceControl::SetOptions(TSourceControlOptions iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_options) return;
    // A bit is set where old and new differ: going from logging and loop to loop and hook mode,
    // changed holds logging and hook mode. The new value is stored before ApplyChangedOptions,
    // which reads it from m_options.
    TSourceControlOptions changed =
        TSourceControlOptions::FromBits(iValue.Bits() ^ m_options.Bits());
    m_options = iValue;
    ApplyChangedOptions(changed);
    AddChangeFlags(kAllChanged);
}

void TBaseSourceControl::ApplyChangedOptions(TSourceControlOptions iChanged) {
    // Only a stopped source is moved to the other starting point; a running or paused one keeps
    // its position and takes the mode up at its next Reset.
    if (iChanged.Contains(scoHookMode) && m_state == scsStopped && m_source->IsCueable())
        m_source->Reset(HookMode());
    auto follow = [&](TSourceControlOption option, TAudioSourceOption sourceOption) {
        if (!iChanged.Contains(option)) return;
        TAudioSourceOptions options = m_source->GetOptions();
        if (m_options.Contains(option)) options.Include(sourceOption);
        else options.Exclude(sourceOption);
        m_source->SetOptions(options);
    };
    follow(scoLogging, asoLogging);
    follow(scoWorkActionLists, asoWorkActionLists);
}

void TBaseSourceControl::SetVolume(float iValue) {
    TUpdateBracket bracket(this);
    if (!Differs(m_volume, iValue)) return;
    m_volume = iValue;
    // A running fade is not disturbed; the end of the item at a cue applies the volume again.
    if (m_state != scsFading) m_source->SetVolume(iValue);
    AddChangeFlags(kVolumeChanged);
}

void TBaseSourceControl::SetEOFWarning(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    if (!Differs(m_eofWarning, iValue)) return;
    m_eofWarning = iValue;
    UpdateCueData();
}

void TBaseSourceControl::SetState(TSourceControlState iState) {
    TUpdateBracket bracket(this);
    m_state = iState;
    AddChangeFlags(kAllChanged);
}

// Rebuilds the source's cue list from scratch: a copy of the item's own cues, so that the item's
// list is not altered, plus the warning and the markers. Runs at construction, on each message
// from the item and when the warning time changes.
void TBaseSourceControl::UpdateCueData() {
    TUpdateBracket bracket(this);
    if (!m_cueable) return;
    TTimeValue end = m_item->GetEffectivePlaybackEnd();
    // With an end at 180 and a warning of 10 the event falls at 170; an item that ends at 6 gets
    // it at 0.
    m_eofWarningItem->SetPosition(std::max(0.0, end - m_eofWarning));
    TRef<TCueData> cueData = New<TCueData>(Instance());
    if (TRef<ICueData> own = m_item->GetCueData())
        cueData->Assign(TRef<IBaseList>(own.get()));
    if (m_eofWarning > 0) cueData->Add(TRef<IInterface>(m_eofWarningItem.get()));
    for (size_t i = 0; i < m_markers.size(); ++i) {
        TTimeValue position = m_item->GetCuePosition(static_cast<TCuePositionType>(i));
        // Zero or less counts as not set, so a cue at the very start gets no marker.
        if (position <= 0) continue;
        m_markers[i]->SetPosition(position);
        cueData->Add(TRef<IInterface>(m_markers[i].get()));
    }
    m_source->SetCueData(TRef<ICueData>(cueData.get()));
    // Reset goes back to the start, which would tear a playing or paused item from its place.
    if (m_state == scsStopped) m_source->Reset(HookMode());
    m_source->SetAmplification(m_item->GetAmplification());
    if (m_source->IsCueable()) {
        m_source->SetTempo(m_item->GetTempo());
        m_source->SetPitch(m_item->GetPitch());
        m_source->SetVolumeEnvelope(m_item->GetVolumeEnvelope());
    }
}

// --- Commands

void TBaseSourceControl::Play() {
    TUpdateBracket bracket(this);
    // The end state is refused as well; SetPosition and EndMon turn it into paused first.
    if (m_state != scsStopped && m_state != scsPaused) return;
    m_startTime = Instance()->FakeNow();
    if (m_cueable) m_startPosition = m_source->GetPosition();
    m_afterStartNext = false;
    m_source->Start();
    m_startTick = TickCount64();
    DoStarted();
    SetState(scsPlaying);
}

void TBaseSourceControl::Pause() {
    TUpdateBracket bracket(this);
    if (m_state != scsPlaying && m_state != scsFading) return;
    m_source->Pause();
    DoStopped();
    SetState(scsPaused);
}

void TBaseSourceControl::Stop() {
    TUpdateBracket bracket(this);
    if (m_state == scsStopped) return;
    {
        TSourceBracket sourceBracket(m_source.get());
        if (m_source->GetIsPlaying()) m_source->Stop();
        if (m_cueable) m_source->Reset(HookMode());
    }
    // Must come before SetState, since it asks for the old state. Pause has already called
    // DoStopped for a paused control.
    if (m_state == scsPlaying || m_state == scsFading) DoStopped();
    SetState(scsStopped);
}

void TBaseSourceControl::FadeOut() {
    TUpdateBracket bracket(this);
    if (m_state == scsPlaying) DoFadeOut(true);
}

// Finds the fade's length in steps: the item's own, else the instance's default, then no more than
// what is left of the source. An automatic fade also looks at the cue ahead. At position 170 with
// a fade of 3 and cue out at 172 it lasts 2; with cue out at 175 it lasts 3, or 5 when
// goFadeOutToCueOut is set. In hook mode a hook out still ahead sets the length outright. A manual
// fade ignores the cues.
void TBaseSourceControl::DoFadeOut(bool iManual) {
    TUpdateBracket bracket(this);
    if (m_state != scsPlaying) return;
    TTimeValue fade = m_item->GetFadeDuration();
    if (fade <= 0) fade = Instance()->GetDefaultFadeDuration();
    if (m_cueable && !m_options.Contains(scoLoop)) {
        TTimeValue position = m_source->GetPosition();
        fade = std::min(fade, m_source->GetDuration() - position);
        if (!iManual) {
            TTimeValue hookOut = m_item->GetCuePosition(ptHookOut);
            TTimeValue cueOut = m_item->GetCuePosition(ptCueOut);
            if (HookMode() && hookOut > position) {
                fade = hookOut - position;
            } else if (cueOut > position) {
                if (Instance()->GetOptions().Contains(goFadeOutToCueOut)) fade = cueOut - position;
                else fade = std::min(fade, cueOut - position);
            }
        }
    }
    // The differences above turn negative when the position lies past the source's duration.
    fade = std::max(0.0, fade);
    m_source->FadeOut(fade);
    SetState(scsFading);
    Notify("SOURCECONTROL_FADE");
}

void TBaseSourceControl::EndMon(TTimeValue iDuration) {
    TUpdateBracket bracket(this);
    if (!m_cueable) return;
    {
        TSourceBracket sourceBracket(m_source.get());
        // A negative iDuration asks for the instance's default. With an end at 180 and 10 seconds
        // before it, playback goes on from 170.
        TTimeValue before = iDuration >= 0 ? iDuration : Instance()->GetEndMonDuration();
        m_source->SetPosition(std::max(0.0, m_item->GetEffectivePlaybackEnd() - before));
        // A control at the end counts as paused here: Play alone would leave it standing there.
        if (m_state == scsEOF) m_state = scsPaused;
        if (!m_source->GetIsPlaying()) Play();
    }
    SetState(scsPlaying);
}

// --- What the source reports

void TBaseSourceControl::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    // Whatever the item reports, its cues, amplification and, for a cueable source, tempo and
    // pitch are sent to the source anew. The message types below are looked at only for other
    // senders.
    if (iMessage->GetSender() == m_item->GetObjectID()) {
        UpdateCueData();
        AddChangeFlags(kAllChanged);
        return;
    }
    const std::string type = iMessage->GetMessageType();
    if (type == "AUDIOSOURCE_EOF") SourceEOF();
    else if (type == "AUDIOSOURCE_ENDOFFADE") SourceEndOfFade();
    else if (type == "AUDIOSOURCE_CUEDATA_MARKER" && iMessage->GetDataCount() > 0)
        HandleCueEvent(static_cast<TCuePositionType>(iMessage->GetData(0).AsInteger()));
    else if (type == "AUDIOSOURCE_CUEDATA_EOFWARNING") Notify("SOURCECONTROL_EOFWARNING");
}

void TBaseSourceControl::HandleCueEvent(TCuePositionType iType) {
    const bool playing = m_state == scsPlaying;
    const bool running = playing || m_state == scsFading;
    const bool hookMode = HookMode();
    switch (iType) {
    case ptHookFade:
    case ptFadeOut:
        // Each mode answers to its own cue: outside hook mode ptFadeOut gives false == false and
        // fades, while ptHookFade gives false == true and does nothing.
        if (playing && m_options.Contains(scoAutoFadeOut) && hookMode == (iType == ptHookFade))
            DoFadeOut(false);
        break;
    case ptHookOut:
    case ptCueOut:
        if (running && m_options.Contains(scoAutoCueOut) && hookMode == (iType == ptHookOut))
            EndAtCue();
        break;
    case ptStartNext:
        // Passed on in any state and whatever the options; m_afterStartNext then holds until the
        // next Play.
        Notify("SOURCECONTROL_STARTNEXT");
        m_afterStartNext = true;
        AddChangeFlags(kAllChanged);
        break;
    default:
        break;
    }
}

// Goes round Play, so DoStarted is not called again and GetPlaybackDuration runs on over the
// rounds.
void TBaseSourceControl::RestartLoop() {
    m_source->Reset(HookMode());
    m_source->Start();
}

// Both ways out announce the end first. With scoAutoRewind the control ends up stopped and can
// play again; otherwise it stays at its end, where Play does nothing until SetPosition, EndMon or
// Stop has moved it on.
void TBaseSourceControl::EndItem(bool iPauseSource) {
    NotifyEx("SOURCECONTROL_EOF", {TVariant(GetPlaybackDuration())});
    if (m_options.Contains(scoAutoRewind)) {
        Stop();
        return;
    }
    if (iPauseSource) m_source->Pause();
    SetState(scsEOF);
}

void TBaseSourceControl::EndAtCue() {
    m_source->SetVolume(m_volume); // undoes a fade
    if (m_cueable && m_options.Contains(scoLoop)) RestartLoop();
    else EndItem(true);
}

void TBaseSourceControl::SourceEOF() {
    // The message comes through a queue and may arrive after a pause or stop; it must not end the
    // item then.
    if (m_state != scsPlaying && m_state != scsFading) return;
    if (m_options.Contains(scoLoop) && m_cueable) {
        m_source->SetVolume(m_volume);
        RestartLoop();
    } else {
        EndItem(false); // the source has already stopped at its end
    }
}

void TBaseSourceControl::SourceEndOfFade() {
    // Looping does not apply: a fade that ran out ends the item.
    if (m_state == scsPlaying || m_state == scsFading) EndItem(true);
}

} // namespace kestrova
