#include "sound/graph/tempo_stream.h"

#include "sound/realtime_thread.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sound::internal {

namespace {
constexpr double kRingSeconds = 0.25;
constexpr uint32_t kBlockFrames = 1024;
// How far ahead of the reader a change is handed over: the time the producer has to render the
// new lane before the reader gets there.
constexpr uint64_t kHandOverFrames = 4096;
} // namespace

TTempoChannel::TTempoChannel(std::shared_ptr<TChannel> source, uint32_t flags)
    : TChannel(source->SampleRate(), source->Channels(), flags & ~FX_FREESOURCE, CTYPE_STREAM_TEMPO),
      m_source(std::move(source)), m_freeSource((flags & FX_FREESOURCE) != 0),
      m_in(static_cast<size_t>(kBlockFrames) * Channels()), m_out(static_cast<size_t>(kBlockFrames) * Channels()) {
    const auto ringSamples = static_cast<size_t>(kRingSeconds * SampleRate()) * Channels();
    for (auto& lane : m_lanes) {
        lane = std::make_unique<TTempoLane>(SampleRate(), Channels(), ringSamples);
        lane->Restart(m_source->Position(), 0.0f, 0.0f);
    }
    SetPositionFrames(m_source->Position());
}

TTempoChannel::~TTempoChannel() { TReadAheadPool::Instance().Remove(this); }

void TTempoChannel::Stop() {
    if (m_freeSource) StreamFree(m_source->Handle());
}

int32_t TTempoChannel::SetExtraAttribute(uint32_t attribute, float value) {
    if (attribute == ATTRIB_TEMPO && value > -95.0f && value < 5000.0f)
        m_tempo.store(value, std::memory_order_relaxed);
    else if (attribute == ATTRIB_TEMPO_PITCH && value >= -60.0f && value <= 60.0f)
        m_pitch.store(value, std::memory_order_relaxed);
    else
        return ERROR_ILLPARAM;
    m_settingsChanged.fetch_add(1, std::memory_order_release);
    TReadAheadPool::Instance().Request(*this);
    return 0;
}

int32_t TTempoChannel::GetExtraAttribute(uint32_t attribute, float& value) const {
    if (attribute == ATTRIB_TEMPO)
        value = m_tempo.load(std::memory_order_relaxed);
    else if (attribute == ATTRIB_TEMPO_PITCH)
        value = m_pitch.load(std::memory_order_relaxed);
    else
        return ERROR_ILLPARAM;
    return 0;
}

void TTempoChannel::TakeSettings() {
    const uint32_t changed = m_settingsChanged.load(std::memory_order_acquire);
    // A hand-over the reader has not reached yet goes first.
    if (changed == m_settingsTaken || m_handOver.load(std::memory_order_acquire) != kIdle) return;
    m_settingsTaken = changed;
    const float tempo = m_tempo.load(std::memory_order_relaxed);
    const float pitch = m_pitch.load(std::memory_order_relaxed);
    const uint32_t heard = m_writeLane.load(std::memory_order_relaxed);
    TTempoLane& current = *m_lanes[heard];
    TTempoLane& next = *m_lanes[1 - heard];

    uint64_t at = 0;
    int64_t sourceFrame = 0;
    const uint64_t from = m_readClaim.load(std::memory_order_seq_cst) + kHandOverFrames * Channels();
    if (!current.FindBlockEnd(from, at, sourceFrame)) {
        current.Apply(tempo, pitch); // too little is buffered to hand over: it is heard soon anyway
        return;
    }
    m_handOverAt.store(at, std::memory_order_relaxed);
    m_handOver.store(kPending, std::memory_order_seq_cst);
    // The reader stores its claim before it looks at the hand-over, and this side the other way
    // round: either the reader stops at the block end, or its claim shows it may pass it.
    const bool reachable = m_readClaim.load(std::memory_order_seq_cst) <= at;
    if (!reachable || m_source->SetPosition(sourceFrame) != 0) {
        m_handOver.store(kIdle, std::memory_order_release);
        current.Apply(tempo, pitch);
        return;
    }
    next.Restart(sourceFrame, tempo, pitch);
    while (next.Ring().Available() < kHandOverFrames * Channels() && !next.Ended()) {
        const uint64_t before = next.Written();
        if (!next.ProduceBlock(*m_source, m_in, m_out)) next.SetEnded();
        if (next.Written() == before && !next.Ended()) break; // the source has nothing more now
    }
    uint32_t expected = kPending;
    if (m_handOver.compare_exchange_strong(expected, kReady, std::memory_order_acq_rel)) {
        m_writeLane.store(1 - heard, std::memory_order_relaxed);
        return;
    }
    // The reader got to the block end first: the old lane goes on, with the change applied.
    m_source->SetPosition(current.Fed());
    current.Apply(tempo, pitch);
    m_handOver.store(kIdle, std::memory_order_release);
}

int64_t TTempoChannel::FramesForPositionStep(int64_t positionFrames) const {
    // The tempo change stretches the source: +100 % plays it in half the frames.
    const double speed = 1.0 + static_cast<double>(m_tempo.load(std::memory_order_relaxed)) / 100.0;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(static_cast<double>(positionFrames) / speed)));
}

int32_t TTempoChannel::JumpInline(int64_t frame) {
    if (frame < 0) return ERROR_POSITION;
    // Seeking the source and running SoundTouch are no work for the render: the producer does it.
    m_jumpTo.store(frame, std::memory_order_relaxed);
    m_jumpsAsked.fetch_add(1, std::memory_order_release);
    SetPositionFrames(frame);
    TReadAheadPool::Instance().Request(*this);
    return 0;
}

void TTempoChannel::TakeJump() {
    const uint32_t asked = m_jumpsAsked.load(std::memory_order_acquire);
    if (asked == m_jumpsTaken.load(std::memory_order_relaxed)) return;
    const int64_t frame = m_jumpTo.load(std::memory_order_relaxed);
    // A source that cannot go there plays on from where it is.
    const int64_t start = m_source->SetPosition(frame) == 0 ? frame : m_source->Position();
    RestartLanes(start);
    SetPositionFrames(start);
    m_jumpsTaken.store(asked, std::memory_order_release);
}

void TTempoChannel::RestartLanes(int64_t frame) {
    m_settingsTaken = m_settingsChanged.load(std::memory_order_acquire);
    for (auto& lane : m_lanes)
        lane->Restart(frame, m_tempo.load(std::memory_order_relaxed), m_pitch.load(std::memory_order_relaxed));
    m_writeLane.store(0, std::memory_order_relaxed);
    m_readLane.store(0, std::memory_order_release);
    m_handOver.store(kIdle, std::memory_order_release);
    m_readClaim.store(0, std::memory_order_seq_cst);
}

bool TTempoChannel::Produce() {
    TakeSettings();
    TTempoLane& lane = WriteLane();
    if (lane.Ended()) return false;
    if (lane.ProduceBlock(*m_source, m_in, m_out)) return true;
    lane.SetEnded();
    return false;
}

void TTempoChannel::FillAhead() {
    std::unique_lock producing(m_produceLock, std::try_to_lock);
    if (!producing) return;
    TakeJump();
    TakeSettings();
    while (WriteLane().Ring().Space() >= m_out.size() && !WriteLane().Ended()) {
        const TTempoLane* lane = &WriteLane();
        const uint64_t before = lane->Written();
        Produce();
        if (lane == &WriteLane() && lane->Written() == before && !lane->Ended()) break;
    }
}

void TTempoChannel::Prefill(int64_t frames) {
    std::lock_guard producing(m_produceLock);
    TakeJump();
    TakeSettings();
    const size_t wanted = std::min(static_cast<size_t>(frames) * Channels(), WriteLane().Ring().Capacity() - m_out.size());
    while (WriteLane().Ring().Available() < wanted && !WriteLane().Ended()) {
        const TTempoLane* lane = &WriteLane();
        const uint64_t before = lane->Written();
        Produce();
        if (lane == &WriteLane() && lane->Written() == before && !lane->Ended()) break;
    }
}

size_t TTempoChannel::ReadLanes(float* out, size_t count) {
    size_t got = 0;
    while (got < count) {
        TTempoLane& lane = ReadLane();
        size_t limit = count - got;
        m_readClaim.store(lane.ReadSamples() + limit, std::memory_order_seq_cst);
        uint32_t state = m_handOver.load(std::memory_order_seq_cst);
        if (state == kPending || state == kReady) {
            const uint64_t at = m_handOverAt.load(std::memory_order_relaxed);
            if (lane.ReadSamples() >= at) {
                // At the block end: move over when the new lane is ready, else let the old go on.
                if (state == kPending) m_handOver.compare_exchange_strong(state, kCancelled, std::memory_order_acq_rel);
                if (state == kReady) {
                    m_readClaim.store(0, std::memory_order_seq_cst);
                    m_readLane.store(1 - m_readLane.load(std::memory_order_relaxed), std::memory_order_release);
                    m_handOver.store(kIdle, std::memory_order_release);
                }
                continue;
            }
            limit = std::min<size_t>(limit, static_cast<size_t>(at - lane.ReadSamples()));
        }
        const size_t n = lane.Ring().Read(out + got, limit);
        if (n == 0) break;
        SetPositionFrames(lane.Consume(n));
        got += n;
    }
    return got;
}

int64_t TTempoChannel::ReadFrames(float* out, int64_t frames) {
    const size_t wanted = static_cast<size_t>(frames) * Channels();
    size_t got = 0;
    if (IsCurrentThreadRealTime()) {
        // Until the producer has done a jump, the lanes hold what came before it.
        if (!JumpPending()) got = ReadLanes(out, wanted);
    } else {
        // An ordinary reader renders what is missing itself.
        std::lock_guard producing(m_produceLock);
        TakeJump();
        TakeSettings();
        for (;;) {
            got += ReadLanes(out + got, wanted - got);
            if (got == wanted || WriteLane().Ended()) break;
            const TTempoLane* lane = &WriteLane();
            const uint64_t before = lane->Written();
            if (Produce() && lane == &WriteLane() && lane->Written() == before) break;
        }
        if (got < wanted) got += ReadLanes(out + got, wanted - got); // what the end left
    }
    if (JumpPending() || !WriteLane().Ended()) TReadAheadPool::Instance().Request(*this);
    if (got == 0) return IsActive() == ACTIVE_STOPPED ? -1 : 0;
    return static_cast<int64_t>(got / Channels());
}

int32_t TTempoChannel::SetPosition(int64_t frame) {
    std::lock_guard reading(m_readLock);
    std::lock_guard producing(m_produceLock);
    if (const int32_t error = m_source->SetPosition(frame); error != 0) return error;
    RestartLanes(frame);
    // A jump the producer has not done yet is overtaken by this position.
    m_jumpsTaken.store(m_jumpsAsked.load(std::memory_order_acquire), std::memory_order_release);
    SetPositionFrames(frame);
    TReadAheadPool::Instance().Request(*this);
    return 0;
}

uint32_t TTempoChannel::IsActive() const {
    if (JumpPending()) return ACTIVE_PLAYING;
    const TTempoLane& lane = ReadLane();
    const bool handingOver = m_handOver.load(std::memory_order_acquire) == kReady;
    return lane.Ended() && lane.Ring().Available() == 0 && !handingOver ? ACTIVE_STOPPED : ACTIVE_PLAYING;
}

int32_t TTempoChannel::GetAvailable(int32_t& bytes) {
    if (JumpPending()) {
        bytes = 0;
        return 0;
    }
    bytes = static_cast<int32_t>(ReadLane().Ring().Available() / Channels() * BytesPerFrame());
    return 0;
}

} // namespace kestrova::sound::internal
