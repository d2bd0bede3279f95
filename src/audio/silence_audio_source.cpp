/*
 * Keeps time for a source that makes no sound. A thread started after construction wakes at a
 * fixed interval and, while the source plays, derives the position from the tick count, then
 * reports passed cue items, a finished fade and the end of the audio. Start, seek and fade
 * requests only set the origin tick, position or fade end, which the next pass reads.
 */
#include "audio/silence_audio_source.h"

#include "core/clock.h"
#include "core/debug_trace.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSilenceAudioSource)

namespace {
int64_t Milliseconds(TTimeValue seconds) { return static_cast<int64_t>(std::trunc(seconds * 1000)); }
} // namespace

TRef<TSilenceAudioSource> TSilenceAudioSource::Create(const TInstanceRef& iInstance,
                                                      TTimeValue iDuration,
                                                      const TRef<IPlaylistItem>& iItem) {
    return New<TSilenceAudioSource>(iInstance, iDuration, iItem);
}

TSilenceAudioSource::TSilenceAudioSource(const TInstanceRef& iInstance, TTimeValue iDuration,
                                         const TRef<IPlaylistItem>& iItem)
    : TBaseAudioSource(iInstance, iItem), m_duration(iDuration) {}

void TSilenceAudioSource::AfterConstruction() {
    TBaseAudioSource::AfterConstruction();
    // Not started in the constructor, because a pass calls EndOfFile and EndOfFade, and overrides
    // in a derived class are not yet in effect there.
    m_timerThread = std::make_unique<TSimpleThread>(
        "SilenceSource", [this](TSimpleThread& thread) { ClockRoutine(thread); }, true);
    m_timerThread->Start();
}

void TSilenceAudioSource::BeforeDestruction() {
    MarkClosed();
    m_timerThread.reset(); // never with the lock held: a pass may be waiting for it
    TBaseAudioSource::BeforeDestruction();
}

bool TSilenceAudioSource::GetLevels(TLevelArray& oLevels) {
    oLevels.assign(1, 0.0f);
    return true;
}

void TSilenceAudioSource::DoStart() {
    // Resuming at 2.5 s on tick 10000 gives origin 7500, so a pass at tick 10005 computes 2.505 s.
    m_originTick = TickCount64() - Milliseconds(m_position);
    m_fadeEnd = -1.0; // a fade of an earlier playing is forgotten
}

void TSilenceAudioSource::DoFadeOut(TTimeValue iDuration) { m_fadeEnd = m_position + iDuration; }

void TSilenceAudioSource::DoSetPosition(TTimeValue iValue) {
    m_position = iValue;
    m_lastPosition = iValue; // a cue item at exactly this position is not reported
    if (Playing()) m_originTick = TickCount64() - Milliseconds(iValue);
}

void TSilenceAudioSource::ClockRoutine(TSimpleThread& thread) {
    while (!thread.Terminated() && !Closed()) {
        try {
            TUpdateBracket bracket(this);
            // Closed is asked again because the source may have been closed while this thread
            // waited for the bracket.
            if (Playing() && !Closed()) ClockPass();
        } catch (const std::exception& e) {
            DebugTrace(std::string("Silence source clock: ") + e.what());
        }
        // Outside the try block, so the bracket is already released while the thread sleeps.
        thread.Sleep(kClockIntervalMs);
    }
}

void TSilenceAudioSource::ClockPass() {
    const int64_t now = TickCount64();
    m_position = (now - m_originTick) / 1000.0;
    if (m_lastPosition >= 0) ReportCueItemsPassed();
    // Both are looked at in the same pass: a fade that ends with the audio reports first.
    if (m_fadeEnd >= 0 && m_fadeEnd < m_position) EndOfFade();
    if (m_originTick + Milliseconds(m_duration) < now) {
        // Set back to the exact duration, since a pass usually lands a little beyond it.
        m_position = m_duration;
        EndOfFile();
    }
    m_lastPosition = m_position;
}

void TSilenceAudioSource::ReportCueItemsPassed() {
    const TRef<ICueData>& cueData = CueData();
    TReadBracket lock(cueData.get());
    for (int32_t i = 0, count = cueData->GetCount(); i < count; ++i) {
        TRef<ICueDataItem> item = cueData->GetItem(i);
        const TTimeValue position = item->GetPosition();
        // The lower bound is excluded: passes at 1.000 and 1.005 report an item at 1.005 once, not
        // again in the next pass.
        if (m_lastPosition < position && position <= m_position) CueDataItemReached(item);
    }
}

} // namespace kestrova
