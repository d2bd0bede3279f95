#include "sound/graph/tempo_stream.h"

#include "sound/realtime_thread.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>

namespace kestrova::sound::internal {

namespace {
constexpr double kRingSeconds = 0.25;
constexpr uint32_t kBlockFrames = 1024;
} // namespace

TTempoChannel::TTempoChannel(std::shared_ptr<TChannel> source, uint32_t flags)
    : TChannel(source->SampleRate(), source->Channels(), flags & ~FX_FREESOURCE, CTYPE_STREAM_TEMPO),
      m_source(std::move(source)), m_freeSource((flags & FX_FREESOURCE) != 0),
      m_touch(std::make_unique<soundtouch::SoundTouch>()),
      m_in(static_cast<size_t>(kBlockFrames) * Channels()), m_out(static_cast<size_t>(kBlockFrames) * Channels()),
      m_ring(static_cast<size_t>(kRingSeconds * SampleRate()) * Channels()) {
    m_touch->setSampleRate(SampleRate());
    m_touch->setChannels(Channels());
    m_prevSource = m_source->Position();
    m_fed = m_prevSource;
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

void TTempoChannel::ApplySettings() {
    const uint32_t changed = m_settingsChanged.load(std::memory_order_acquire);
    if (changed == m_settingsTaken) return;
    m_settingsTaken = changed;
    m_touch->setTempoChange(m_tempo.load(std::memory_order_relaxed));
    m_touch->setPitchSemiTones(static_cast<double>(m_pitch.load(std::memory_order_relaxed)));
}

bool TTempoChannel::ProduceBlock() {
    ApplySettings();
    uint32_t got = m_touch->receiveSamples(m_out.data(), kBlockFrames);
    while (got == 0 && !m_flushed) {
        // The source's own read (its ring, or a decode in place on this ordinary thread).
        const int64_t frames = m_source->RenderFloat(m_in.data(), kBlockFrames);
        if (frames < 0) {
            m_touch->flush();
            m_flushed = true;
        } else if (frames == 0) {
            return true; // nothing from the source yet
        } else {
            m_touch->putSamples(m_in.data(), static_cast<uint32_t>(frames));
            m_fed += frames;
        }
        got = m_touch->receiveSamples(m_out.data(), kBlockFrames);
    }
    if (got == 0) return false;
    // The source frame the end of this block stands for: what was fed, less what SoundTouch still
    // holds, counted in source frames.
    const double ratio = std::max(1e-6, m_touch->getInputOutputSampleRatio());
    const auto held = static_cast<int64_t>(m_touch->numUnprocessedSamples() + m_touch->numSamples() / ratio);
    const int64_t sourceEnd = m_flushed && m_touch->numSamples() == 0 ? m_fed : std::max<int64_t>(0, m_fed - held);
    const size_t samples = static_cast<size_t>(got) * Channels();
    size_t done = 0;
    while (done < samples) { // callers leave room for a block
        const size_t n = m_ring.Write(m_out.data() + done, samples - done);
        if (n == 0) break;
        done += n;
    }
    m_written += samples;
    const uint64_t mark = m_markCount.load(std::memory_order_relaxed);
    m_marks[mark % kMarks].outputEnd.store(m_written, std::memory_order_relaxed);
    m_marks[mark % kMarks].sourceEnd.store(sourceEnd, std::memory_order_relaxed);
    m_markCount.store(mark + 1, std::memory_order_release);
    return true;
}

void TTempoChannel::FillAhead() {
    std::unique_lock producing(m_produceLock, std::try_to_lock);
    if (!producing) return;
    while (m_ring.Space() >= m_out.size() && !m_ended.load(std::memory_order_relaxed)) {
        const uint64_t before = m_written;
        if (!ProduceBlock()) m_ended.store(true, std::memory_order_release);
        if (m_written == before) break;
    }
}

void TTempoChannel::Prefill(int64_t frames) {
    const size_t wanted = std::min(static_cast<size_t>(frames) * Channels(), m_ring.Capacity() - m_out.size());
    std::lock_guard producing(m_produceLock);
    while (m_ring.Available() < wanted && !m_ended.load(std::memory_order_relaxed)) {
        const uint64_t before = m_written;
        if (!ProduceBlock()) m_ended.store(true, std::memory_order_release);
        if (m_written == before) break;
    }
}

int64_t TTempoChannel::ReadFrames(float* out, int64_t frames) {
    const size_t wanted = static_cast<size_t>(frames) * Channels();
    size_t got = m_ring.Read(out, wanted);
    if (got < wanted && !IsCurrentThreadRealTime()) {
        std::lock_guard producing(m_produceLock);
        while (got < wanted) {
            got += m_ring.Read(out + got, wanted - got);
            if (got == wanted || m_ended.load(std::memory_order_relaxed)) break;
            const uint64_t before = m_written;
            if (!ProduceBlock()) m_ended.store(true, std::memory_order_release);
            if (m_written == before && !m_ended.load(std::memory_order_relaxed)) break;
        }
    }
    if (!m_ended.load(std::memory_order_acquire)) TReadAheadPool::Instance().Request(*this);
    if (got == 0) return m_ended.load(std::memory_order_acquire) && m_ring.Available() == 0 ? -1 : 0;
    // The source position of what was read, through the producer's marks.
    m_read += got;
    const uint64_t marks = m_markCount.load(std::memory_order_acquire);
    int64_t position = m_prevSource;
    while (m_markRead < marks) {
        const TMark& mark = m_marks[m_markRead % kMarks];
        const uint64_t end = mark.outputEnd.load(std::memory_order_relaxed);
        const int64_t source = mark.sourceEnd.load(std::memory_order_relaxed);
        if (end > m_read) {
            const double part = static_cast<double>(m_read - m_prevOutput) / static_cast<double>(end - m_prevOutput);
            position = m_prevSource + static_cast<int64_t>(part * static_cast<double>(source - m_prevSource));
            break;
        }
        m_prevOutput = end;
        m_prevSource = source;
        position = source;
        ++m_markRead;
    }
    SetPositionFrames(position);
    return static_cast<int64_t>(got / Channels());
}

int32_t TTempoChannel::SetPosition(int64_t frame) {
    std::lock_guard reading(m_readLock);
    std::lock_guard producing(m_produceLock);
    if (const int32_t error = m_source->SetPosition(frame); error != 0) return error;
    m_touch->clear();
    m_ring.Clear();
    m_flushed = false;
    m_ended.store(false, std::memory_order_release);
    m_fed = frame;
    m_read = m_written = m_prevOutput = 0;
    m_markRead = 0;
    m_markCount.store(0, std::memory_order_release);
    m_prevSource = frame;
    SetPositionFrames(frame);
    TReadAheadPool::Instance().Request(*this);
    return 0;
}

uint32_t TTempoChannel::IsActive() const {
    return m_ended.load(std::memory_order_acquire) && m_ring.Available() == 0 ? ACTIVE_STOPPED : ACTIVE_PLAYING;
}

int32_t TTempoChannel::GetAvailable(int32_t& bytes) {
    bytes = static_cast<int32_t>(m_ring.Available() / Channels() * BytesPerFrame());
    return 0;
}

} // namespace kestrova::sound::internal
