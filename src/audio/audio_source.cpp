/*
 * Carries the shared behaviour of audio sources: locking, the playing state, the play log, action
 * lists and messages to observers. Public calls open a read or update bracket and pass the real
 * work to a virtual, so a descendant's code runs with the lock already held. The playing flag
 * decides what Start, Pause, Stop and the end-of-audio calls do, and each play has its own GUID
 * that ties the log's start to its stop. Messages raised during a change are collected in a list
 * and posted from NotifyChange, behind the change notification.
 */
#include "audio/audio_source.h"

#include "core/clock.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/guid.h"
#include "core/message_queue.h"
#include "core/persistent_list_item.h"
#include "playlist/cue_data/cue_data.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseAudioSource)

TBaseAudioSource::TBaseAudioSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem)
    : TUpdateObject(iInstance), m_item(iItem) {}

void TBaseAudioSource::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // CreateCueData is virtual, and in the constructor a descendant's override would not be
    // reached yet.
    m_cueData = CreateCueData();
    m_cueData->AddObserver(GetMessageHandle());
}

void TBaseAudioSource::BeforeDestruction() {
    bool logStop = false;
    int64_t startTick = 0;
    {
        // The state is copied under the lock and the logger is called after it is released, so
        // logging does not hold up other threads waiting for this source.
        IMutex* m = LockWrite();
        logStop = m_playing && m_options.Contains(asoLogging);
        startTick = m_startTick;
        m->EndWrite();
    }
    if (logStop)
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->StopLog(m_item, m_region, m_playGUID, (TickCount64() - startTick) / 1000.0);
    // The cue data can still be null here if construction broke off before it was made.
    if (m_cueData && Queue()) m_cueData->RemoveObserver(GetMessageHandle());
    TUpdateObject::BeforeDestruction();
    m_cueData = nullptr;
    m_pendingMessages.clear();
}

// With one mutex for the source and its list, code that holds the source's lock needs no second
// one to change the list, so there is no lock order to keep.
TRef<ICueData> TBaseAudioSource::CreateCueData() {
    return TRef<ICueData>(NewWithSharedLock<TCueData>(TRef<IMutex>(Mutex()), Instance()).get());
}

std::unique_ptr<TMessageQueue> TBaseAudioSource::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

// --- Queries and plain settings

TRef<IPlaylistItem> TBaseAudioSource::GetItem() {
    TReadBracket lock(this);
    return m_item;
}

TRegion TBaseAudioSource::GetRegion() { return LockedGet(m_region); }

void TBaseAudioSource::SetRegion(TRegion iValue) { LockedSet(m_region, iValue, cdAll); }

TAudioSourceOptions TBaseAudioSource::GetOptions() {
    TReadBracket lock(this);
    return m_options;
}

void TBaseAudioSource::SetOptions(TAudioSourceOptions iValue) {
    TUpdateBracket bracket(this);
    m_options = iValue;
}

bool TBaseAudioSource::GetIsPlaying() { return LockedGet(m_playing); }

// Compares, stores and applies under one bracket, so no other thread gets between the steps. An
// equal value never reaches the Apply virtual: the fields start at 0, so SetVolume(0) on a new
// source applies nothing, while SetVolume(-6) stores -6 and calls ApplyVolume(-6).
template <class T>
void TBaseAudioSource::SetAndApply(T& field, T value, void (TBaseAudioSource::*apply)(float)) {
    TUpdateBracket bracket(this);
    if (!Differs(field, value)) return;
    field = value;
    (this->*apply)(value);
}

float TBaseAudioSource::GetAmplification() { return LockedGet(m_amplification); }
void TBaseAudioSource::SetAmplification(float iValue) {
    SetAndApply(m_amplification, iValue, &TBaseAudioSource::ApplyAmplification);
}
float TBaseAudioSource::GetVolume() { return LockedGet(m_volume); }
void TBaseAudioSource::SetVolume(float iValue) {
    SetAndApply(m_volume, iValue, &TBaseAudioSource::ApplyVolume);
}
float TBaseAudioSource::GetPitch() { return LockedGet(m_pitch); }
void TBaseAudioSource::SetPitch(float iValue) {
    SetAndApply(m_pitch, iValue, &TBaseAudioSource::ApplyPitch);
}
float TBaseAudioSource::GetTempo() { return LockedGet(m_tempo); }
void TBaseAudioSource::SetTempo(float iValue) {
    SetAndApply(m_tempo, iValue, &TBaseAudioSource::ApplyTempo);
}

// --- Playing

void TBaseAudioSource::Start() {
    TUpdateBracket bracket(this);
    // A second Start during play must not replace the GUID, or the stop would be logged under
    // another one than the start.
    if (m_playing) return;
    m_playGUID = CreateGUIDString();
    const bool logging = m_options.Contains(asoLogging);
    if (logging)
        if (TRef<INotifyItemStarted> notify = Supports<INotifyItemStarted>(m_item))
            notify->ItemStarted(TRef<IAudioSource>(this));
    // If this raises, the flag stays false and no log entry is opened, so there is nothing for a
    // later Stop to close.
    DoStart();
    m_playing = true;
    // Taken after DoStart, so the time spent on starting does not count as played time.
    m_startTick = TickCount64();
    if (logging)
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->StartLog(m_item, m_region, m_playGUID);
    if (m_options.Contains(asoWorkActionLists) && m_item)
        if (TRef<IActionList> actions = m_item->GetStartActions()) actions->ExecuteAsync(0, 0);
}

// For the log and the action lists a pause is the end of a play: the entry is closed and the stop
// actions run. The next Start opens a new entry with a new GUID and counts its time from zero.
void TBaseAudioSource::Pause() {
    TUpdateBracket bracket(this);
    if (!m_playing) return;
    m_playing = false;
    DoPause();
    PlaybackStopped();
}

void TBaseAudioSource::Stop() {
    TUpdateBracket bracket(this);
    if (!m_playing) return;
    // Cleared before DoStop, so that if the descendant reports the end of the audio from there,
    // EndWith finds the source stopped and does not log the stop twice.
    m_playing = false;
    DoStop();
    PlaybackStopped();
}

void TBaseAudioSource::FadeOut(TTimeValue iDuration) {
    TUpdateBracket bracket(this);
    // The source goes on counting as playing during the fade. The stop follows when the descendant
    // calls EndOfFade.
    if (m_playing) DoFadeOut(iDuration);
}

void TBaseAudioSource::Reset(bool iHookMode) {
    TUpdateBracket bracket(this);
    DoReset(iHookMode);
}

void TBaseAudioSource::DoReset(bool iHookMode) {
    // Without an item, or with one that is not cueable, a reset does nothing. With a cueable item
    // the descendant must override DoSetPosition, because the base version raises.
    if (m_item && m_item->IsCueable())
        DoSetPosition(m_item->GetCuePosition(iHookMode ? ptHookIn : ptCueIn));
}

// Reads the options as they are now, not as they were at the start. Played time is the tick
// difference divided by 1000, so 12,500 ticks are logged as 12.5.
void TBaseAudioSource::PlaybackStopped() {
    if (m_options.Contains(asoLogging))
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->StopLog(m_item, m_region, m_playGUID, (TickCount64() - m_startTick) / 1000.0);
    if (m_options.Contains(asoWorkActionLists) && m_item)
        if (TRef<IActionList> actions = m_item->GetStopActions()) actions->ExecuteAsync(0, 0);
}

// --- Devices, cue data, positions and titles

bool TBaseAudioSource::CanChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) {
    return false;
}

void TBaseAudioSource::ChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) {
    throw Exception("ChangeDevice: not supported");
}

void TBaseAudioSource::SetCueData(const TRef<ICueData>& iValue) {
    TUpdateBracket bracket(this);
    // The contents are brought over into the source's own list and the list object stays, which
    // keeps the shared lock and the observer from AfterConstruction in place.
    m_cueData->Sync(TRef<IBaseList>(iValue.get()), true);
}

TTimeValue TBaseAudioSource::GetDuration() {
    TReadBracket lock(this);
    return DoGetDuration();
}

TTimeValue TBaseAudioSource::GetPosition() {
    TReadBracket lock(this);
    return DoGetPosition();
}

void TBaseAudioSource::SetPosition(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    DoSetPosition(iValue);
}

void TBaseAudioSource::SetVolumeEnvelope(const TRef<IEnvelope>& iValue) {
    TUpdateBracket bracket(this);
    DoSetVolumeEnvelope(iValue);
}

std::string TBaseAudioSource::GetDynamicTitle() {
    TReadBracket lock(this);
    return DoGetDynamicTitle();
}

// These defaults raise, so a descendant that reports ascCueable has to override all three.
TTimeValue TBaseAudioSource::DoGetDuration() { throw Exception("Source is not cueable"); }
TTimeValue TBaseAudioSource::DoGetPosition() { throw Exception("Source is not cueable"); }
void TBaseAudioSource::DoSetPosition(TTimeValue) { throw Exception("Source is not cueable"); }
std::string TBaseAudioSource::DoGetDynamicTitle() {
    throw Exception("Source does not support dynamic titles.");
}

// --- Notifications

void TBaseAudioSource::QueueNotification(const std::string& iMessageType, TVariantArray iData) {
    // Only stores the message; it leaves with the next NotifyChange. That is why callers must be
    // inside an update bracket.
    m_pendingMessages.push_back(NewMessage(iMessageType, GetObjectID(), std::move(iData)));
}

void TBaseAudioSource::EndWith(const char* messageType) {
    // For a playing source the order is flag, DoStop, log and stop actions, then the message, so
    // observers learn of the end when the source has already stopped.
    if (m_playing) {
        m_playing = false;
        DoStop();
        PlaybackStopped();
    }
    QueueNotification(messageType);
}

void TBaseAudioSource::EndOfFile() { EndWith("AUDIOSOURCE_EOF"); }

void TBaseAudioSource::EndOfFade() { EndWith("AUDIOSOURCE_ENDOFFADE"); }

void TBaseAudioSource::CueDataItemReached(const TRef<ICueDataItem>& iItem) {
    if (Closed() || !iItem) return;
    // The first kind that matches wins, and an item of none of the three kinds is passed over in
    // silence.
    if (TRef<IMarkerCueDataitem> marker = Supports<IMarkerCueDataitem>(iItem)) {
        QueueNotification("AUDIOSOURCE_CUEDATA_MARKER",
                          {TVariant(static_cast<int32_t>(marker->GetPositionType()))});
    } else if (Supports<IEOFWarningCueDataItem>(iItem)) {
        QueueNotification("AUDIOSOURCE_CUEDATA_EOFWARNING");
    } else if (TRef<ITrackCueDataItem> track = Supports<ITrackCueDataItem>(iItem)) {
        // A track passed inside a longer item sends no message and matters to the play log alone,
        // so without logging there is nothing to do.
        if (!m_options.Contains(asoLogging)) return;
        TRef<IDummyPlaylistItem> dummy = Instance()->GetFactory()->CreateDummyPlaylistItem();
        dummy->SetTitle(track->GetTitle());
        dummy->GetArtists()->Assign(track->GetArtists());
        if (m_item) {
            dummy->SetItemType(m_item->GetItemType());
            dummy->SetOptions(m_item->GetOptions());
        }
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->StartLog(TRef<IPlaylistItem>(dummy.get()), m_region, CreateGUIDString());
    }
}

void TBaseAudioSource::NotifyChange() {
    TUpdateObject::NotifyChange();
    while (!m_pendingMessages.empty()) {
        // Each message is taken off the list before it is posted, so one that raises, or leads
        // back into this method, is not sent a second time.
        TMessageRef message = m_pendingMessages.front();
        m_pendingMessages.erase(m_pendingMessages.begin());
        PostToObservers(message);
    }
}

} // namespace kestrova
