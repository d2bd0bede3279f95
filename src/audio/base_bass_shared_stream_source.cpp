/*
 * Plays one client channel of a shared stream by opening and closing its volume: setup starts the
 * channel silent, after a prebuffer wait, and start, pause and stop only change what is heard.
 * Messages of the shared stream arrive through the source's own queue, which observes it from
 * setup until destruction. A connection loss reported as longer than the time-out ends the source
 * like a finished file.
 */
#include "audio/base_bass_shared_stream_source.h"

#include "core/clock.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/gain.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "sound/bass_errors.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassSharedStreamSource)

TBaseBassSharedStreamSource::TBaseBassSharedStreamSource(
    const TInstanceRef& iInstance, uint32_t iPrebuffer, int32_t iTimeout, TTimeValue iDelay,
    const TRef<IBassSharedStream>& iSharedStream, const TRef<IPlaylistItem>& iItem)
    : TBaseBassSource(iInstance, iItem), m_sharedStream(iSharedStream), m_delay(iDelay),
      m_timeout(iTimeout), m_prebuffer(iPrebuffer) {}

TAudioSourceCapabilities TBaseBassSharedStreamSource::GetCapabilities() {
    if (m_sharedStream && m_sharedStream->HasDynamicTitle()) return {ascDynamicTitle};
    return {};
}

std::string TBaseBassSharedStreamSource::DoGetDynamicTitle() {
    return m_sharedStream ? m_sharedStream->GetDynamicTitle() : std::string();
}

void TBaseBassSharedStreamSource::SetupChannel() {
    // Known to the clock from the start, so that a manual clock holds its time until this
    // thread waits.
    TClockSleeper sleeper("shared stream prebuffer");
    sleeper.Attach();
    // Must come first: it rejects a channel of 0 and fills the callback target whose address the
    // stall sync below receives.
    TBaseBassSource::SetupChannel();
    if (auto observable = Supports<IObservable>(m_sharedStream)) {
        // Observed before the prebuffer wait, so a connection lost during the wait is also queued
        // for this source. The flag tells BeforeDestruction that there is something to undo.
        Queue()->Observe(observable.get());
        m_observing = true;
    }
    sound::ChannelSetSync(Channel(), sound::SYNC_STALL, 0, &BassStallSyncProc, &CallbackTarget());
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_VOL, 0); // silent until Start
    WaitForPrebuffer(sleeper);
    if (m_delay > 0) ApplyDelay();
    sound::ChannelUpdate(Channel(), 0);
}

void TBaseBassSharedStreamSource::WaitForPrebuffer(TClockSleeper& sleeper) {
    // Milliseconds to seconds to bytes: 500 ms is 0.5 s, which for 44100 Hz stereo float (8 bytes
    // a frame) makes 176400 bytes.
    const sound::QWORD prebufferBytes = sound::ChannelSeconds2Bytes(Channel(), m_prebuffer / 1000.0);
    sleeper.Sleep(kSettleMs);
    // Without a prebuffer there is nothing to wait for, so the client restarts and plays whatever
    // arrives.
    if (prebufferBytes == 0) {
        PlayClient(true);
        return;
    }
    auto available = [this] {
        return static_cast<sound::QWORD>(
            sound::ChannelGetData(Channel(), nullptr, sound::DATA_AVAILABLE));
    };
    // Data queued beyond the prebuffer is old: start again at the live edge.
    if (available() > prebufferBytes) sound::ChannelSetPosition(Channel(), 0, sound::POS_BYTE);
    // The limit counts sleeps of 1 ms, about twice the prebuffer time: 500 ms gives up after 1001
    // sleeps. A time-out is only logged; the client then plays with what it has, so a slow stream
    // does not fail the build.
    for (uint32_t steps = 0; available() < prebufferBytes; ++steps) {
        if (steps > 2 * m_prebuffer) {
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcWarning, _("Prebuffer timeout"));
            break;
        }
        sleeper.Sleep(1);
    }
    PlayClient(false);
}

void TBaseBassSharedStreamSource::PlayClient(bool iRestart) {
    if (!sound::ChannelPlay(Channel(), iRestart) && sound::ErrorGetCode() != sound::ERROR_DECODE)
        RaiseBassError("BASS_ChannelPlay");
}

// The echo has a dry part of 0 and a wet part of 1, so only the delayed signal comes out. Both
// calls are checked, and a failure raises out of SetupChannel instead of leaving the source
// undelayed.
void TBaseBassSharedStreamSource::ApplyDelay() {
    const sound::HFX fx = sound::ChannelSetFX(Channel(), sound::FX_BFX_ECHO3, 0);
    CheckBass("BASS_ChannelSetFX", fx != 0);
    const sound::TBfxEcho3 parameters{0.0f, 1.0f, static_cast<float>(m_delay), -1};
    CheckBass("BASS_FXSetParameters", sound::FXSetParameters(fx, &parameters));
}

void TBaseBassSharedStreamSource::BeforeDestruction() {
    // Observation ends before the base class takes the source down, while the queue is still there
    // to be asked.
    if (m_observing && Queue())
        if (auto observable = Supports<IObservable>(m_sharedStream))
            Queue()->StopObserving(observable.get());
    TBaseBassSource::BeforeDestruction();
}

void TBaseBassSharedStreamSource::HandleMessage(const TMessageRef& iMessage) {
    TBaseBassSource::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == "CONNECTION_LOST") {
        auto observable = Supports<IUpdateObject>(m_sharedStream);
        if (!observable || iMessage->GetSender() != observable->GetObjectID()) return;
        // The flag is never reset, so repeated reports end the source only once. A time-out of 0
        // or less turns this ending off.
        if (m_connectionLost || m_timeout <= 0 || iMessage->GetDataCount() < 1) return;
        // The message carries milliseconds, the time-out is in seconds: with 10, a report of 10000
        // does nothing and 10001 ends the source. The cast widens before the multiplication, which
        // avoids a 32-bit overflow.
        if (iMessage->GetData(0).AsInt64() > static_cast<int64_t>(m_timeout) * 1000) {
            m_connectionLost = true;
            EndOfFile();
        }
    } else if (type == "BASS_STALL" && iMessage->GetSender() == 0) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, Format(_("%s stalled"), GetClass().ClassName()));
    }
}

// The client stays silent while the source does not play: a volume change then is only kept.
void TBaseBassSharedStreamSource::ApplyVolume(float iValue) {
    if (Playing()) TBaseBassSource::ApplyVolume(iValue);
}

// Opens the volume of a channel that is already running. GetVolume also brings in changes that
// ApplyVolume held back while the source was silent.
void TBaseBassSharedStreamSource::DoStart() {
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_VOL,
                               static_cast<float>(DBToLinear(GetVolume())));
}

// The channel runs on unheard, so a later start joins the stream where it is by then, not where it
// was paused.
void TBaseBassSharedStreamSource::DoPause() {
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_VOL, 0);
}

void TBaseBassSharedStreamSource::DoStop() {
    sound::ChannelSetAttribute(Channel(), sound::ATTRIB_VOL, 0);
}

} // namespace kestrova
