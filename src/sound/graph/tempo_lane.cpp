/*
 * Pulls source frames through SoundTouch into the lane's ring and records, for each block written,
 * a mark that pairs the block's end in ring samples with a source frame. The reader reports what
 * it took through Consume, which walks the marks to find the source position. A mark's values are
 * stored before the count that publishes it. Restart resets the counters of both sides, so no
 * reader may be on the lane then.
 */
#include "sound/graph/tempo_lane.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>

namespace kestrova::sound::internal {

TTempoLane::TTempoLane(uint32_t sampleRate, uint32_t channels, size_t ringSamples)
    : m_channels(channels), m_touch(std::make_unique<soundtouch::SoundTouch>()), m_ring(ringSamples) {
    m_touch->setSampleRate(sampleRate);
    m_touch->setChannels(channels);
}

// Defined here because unique_ptr needs the complete SoundTouch type to delete it, and the header
// just forward-declares it.
TTempoLane::~TTempoLane() = default;

void TTempoLane::Restart(int64_t start, float tempo, float pitch) {
    m_touch->clear();
    Apply(tempo, pitch);
    m_ring.Clear();
    m_fed = start;
    m_written = 0;
    m_flushed = false;
    m_ended.store(false, std::memory_order_release);
    m_markCount.store(0, std::memory_order_release);
    m_read = m_markRead = m_prevOutput = 0;
    m_prevSource = start;
}

void TTempoLane::Apply(float tempo, float pitch) {
    m_touch->setTempoChange(tempo);
    m_touch->setPitchSemiTones(static_cast<double>(pitch));
}

bool TTempoLane::ProduceBlock(TChannel& source, std::vector<float>& in, std::vector<float>& out) {
    const auto blockFrames = static_cast<uint32_t>(out.size() / m_channels);
    uint32_t got = m_touch->receiveSamples(out.data(), blockFrames);
    // SoundTouch may take several inputs before it gives any output. A negative read means the
    // source has ended: the flush pushes out the tail, and m_flushed stops further reads.
    while (got == 0 && !m_flushed) {
        // The source's own read (its ring, or a decode in place on this ordinary thread).
        const int64_t frames = source.RenderFloat(in.data(), static_cast<uint32_t>(in.size() / m_channels));
        if (frames < 0) {
            m_touch->flush();
            m_flushed = true;
        } else if (frames == 0) {
            return true; // nothing from the source yet
        } else {
            m_touch->putSamples(in.data(), static_cast<uint32_t>(frames));
            m_fed += frames;
        }
        got = m_touch->receiveSamples(out.data(), blockFrames);
    }
    if (got == 0) return false;
    // The source frame the end of this block stands for: what was fed, less what SoundTouch still
    // holds, counted in source frames.
    const double ratio = std::max(1e-6, m_touch->getInputOutputSampleRatio());
    // Samples ready for output are divided by the output-per-input ratio to count them in source
    // frames. At +100 % tempo the ratio is 0.5, so with 8192 fed, 1000 unprocessed and 512 ready,
    // held is 2024 and the block ends at 6168.
    const auto held = static_cast<int64_t>(m_touch->numUnprocessedSamples() + m_touch->numSamples() / ratio);
    const int64_t sourceEnd = m_flushed && m_touch->numSamples() == 0 ? m_fed : std::max<int64_t>(0, m_fed - held);
    const size_t samples = static_cast<size_t>(got) * m_channels;
    size_t done = 0;
    while (done < samples) {
        const size_t n = m_ring.Write(out.data() + done, samples - done);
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

bool TTempoLane::FindBlockEnd(uint64_t atLeast, uint64_t& end, int64_t& sourceFrame) const {
    const uint64_t count = m_markCount.load(std::memory_order_relaxed);
    bool found = false;
    // Walks from the newest mark back, through at most the last kMarks, so the last hit is the
    // earliest. With ends 100, 200 and 300 and atLeast 150, it stops at 100 and gives 200.
    for (uint64_t i = count; i > 0 && i + kMarks > count; --i) {
        const TMark& mark = m_marks[(i - 1) % kMarks];
        const uint64_t markEnd = mark.outputEnd.load(std::memory_order_relaxed);
        if (markEnd < atLeast) break;
        end = markEnd;
        sourceFrame = mark.sourceEnd.load(std::memory_order_relaxed);
        found = true;
    }
    return found;
}

int64_t TTempoLane::Consume(size_t count) {
    m_read += count;
    const uint64_t marks = m_markCount.load(std::memory_order_acquire);
    int64_t position = m_prevSource;
    while (m_markRead < marks) {
        const TMark& mark = m_marks[m_markRead % kMarks];
        const uint64_t end = mark.outputEnd.load(std::memory_order_relaxed);
        const int64_t source = mark.sourceEnd.load(std::memory_order_relaxed);
        if (end > m_read) {
            // Inside a block the position is interpolated: halfway from output 2048 to 4096, with
            // source 1000 to 3000, gives 2000.
            const double part = static_cast<double>(m_read - m_prevOutput) / static_cast<double>(end - m_prevOutput);
            position = m_prevSource + static_cast<int64_t>(part * static_cast<double>(source - m_prevSource));
            break;
        }
        m_prevOutput = end;
        m_prevSource = source;
        position = source;
        ++m_markRead;
    }
    return position;
}

} // namespace kestrova::sound::internal
