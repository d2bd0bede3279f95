/*
 * Renders one plugged-in channel into a mixer's block. MixInto first uses up the start delay, then
 * pulls the source in chunks, directly or through the cursor's resampler, applies volume, envelope
 * and routing, and keeps peaks, position and syncs up to date. The control side changes cursor,
 * matrix and envelope through setters that publish a bare pointer and return the old object, which
 * must outlive the passes that may still use it. The envelope turns sorted nodes into one gain per
 * frame.
 */
#include "sound/graph/mixer_input.h"

#include "sound/graph/sync_list.h"
#include "sound/internal/level_pack.h"
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sound::internal {

namespace {
// m_samples and m_gains are allocated for this many frames when the input is made, so MixInto must
// not ask for more at a time.
constexpr int64_t kMixerChunkFrames = 1024;
}

float TEnvelope::GainAt(int64_t frame) const {
    if (positions.empty()) return 1.0f;
    // Finds the first node after the frame, so of several nodes at one frame the last counts, and
    // span below is above 0. Between nodes at 0 and 1000 with gains 0 and 1, frame 250 gives 0.25.
    auto next = std::upper_bound(positions.begin(), positions.end(), frame);
    if (next == positions.begin()) return gains.front();
    if (next == positions.end()) return gains.back();
    const size_t i = static_cast<size_t>(next - positions.begin());
    const double span = static_cast<double>(positions[i] - positions[i - 1]);
    const double t = static_cast<double>(frame - positions[i - 1]) / span;
    return static_cast<float>(gains[i - 1] + (gains[i] - gains[i - 1]) * t);
}

void TEnvelope::GainsFrom(int64_t frame, int64_t count, float* out) const {
    if (positions.empty()) {
        std::fill(out, out + count, 1.0f);
        return;
    }
    // The node after each frame only moves forward along the block.
    size_t next = static_cast<size_t>(std::upper_bound(positions.begin(), positions.end(), frame) - positions.begin());
    for (int64_t k = 0; k < count;) {
        const int64_t at = frame + k;
        while (next < positions.size() && positions[next] <= at) ++next;
        if (next == 0 || next == positions.size()) {
            // Held before the first node and after the last: up to the next node, or to the end.
            const float held = next == 0 ? gains.front() : gains.back();
            // Counted from the block's start, not from k: with the first node at 500 and a block
            // from 400, the first 100 gains are held.
            const int64_t until = next == 0 ? std::min(count, positions.front() - frame) : count;
            std::fill(out + k, out + until, held);
            k = until;
            continue;
        }
        const int64_t until = std::min(count, positions[next] - frame);
        const double span = static_cast<double>(positions[next] - positions[next - 1]);
        const float from = gains[next - 1];
        const float to = gains[next];
        for (; k < until; ++k) {
            const double t = static_cast<double>(frame + k - positions[next - 1]) / span;
            out[k] = static_cast<float>(from + (to - from) * t);
        }
    }
}

// A length of 0 or less is stored as -1, no limit, because 0 in m_left means used up.
TMixerInput::TMixerInput(std::shared_ptr<TChannel> source, uint32_t flags, int64_t delayFrom, int64_t delayFrames,
                         int64_t lengthFrames)
    : m_source(std::move(source)), m_flags(flags), m_base(PairBase(flags & SPEAKER_MASK)), m_delay(delayFrames),
      m_delayFrom(delayFrom), m_left(lengthFrames > 0 ? lengthFrames : -1),
      m_samples(static_cast<size_t>(kMixerChunkFrames) * m_source->Channels(), 0.0f),
      m_gains(static_cast<size_t>(kMixerChunkFrames), 1.0f), m_syncs(std::make_shared<TSyncList>()) {
    m_peaks[0].store(0.0f);
    m_peaks[1].store(0.0f);
}

TMixerInput::~TMixerInput() { m_syncs->Clear(); }

bool TMixerInput::AutoFree() const { return (m_flags & STREAM_AUTOFREE) != 0; }

bool TMixerInput::Live() const {
    const TInputCursor* cursor = m_liveCursor.load(std::memory_order_acquire);
    return cursor && !cursor->ended.load(std::memory_order_acquire);
}

// With a lead of 48000 frames, an input due in 100000 has its read-ahead put off until MixInto
// sees 48000 or fewer left. Plug calls this before it sets the slot, so the decoding here is done
// before the first pass.
void TMixerInput::HoldReadAhead(int64_t leadFrames) {
    if (m_delay.load(std::memory_order_acquire) > leadFrames) {
        m_source->DeferReadAhead();
        m_resumeAt.store(leadFrames, std::memory_order_release);
    } else if (m_source->ResumeReadAhead()) {
        // It sounds at once and holds nothing yet: its first tenth of a second is decoded here,
        // on the control side, so that a real-time render does not find it empty.
        m_source->Prefill(m_source->SampleRate() / 10);
    }
}

// The old object is returned rather than dropped because a running pass may still read it; Change
// retires it under the mixer's lock. A pass loads the cursor once, so the new one takes effect
// with the next block.
std::shared_ptr<void> TMixerInput::SetCursor(std::shared_ptr<TInputCursor> cursor) {
    std::shared_ptr<void> old = std::move(m_cursor);
    m_cursor = std::move(cursor);
    m_liveCursor.store(m_cursor.get(), std::memory_order_seq_cst);
    return old;
}

std::shared_ptr<void> TMixerInput::SetMatrix(std::shared_ptr<std::vector<float>> matrix) {
    std::shared_ptr<void> old = std::move(m_matrix);
    m_matrix = std::move(matrix);
    m_liveMatrix.store(m_matrix.get(), std::memory_order_seq_cst);
    return old;
}

std::shared_ptr<void> TMixerInput::SetEnvelope(std::shared_ptr<TEnvelope> envelope) {
    std::shared_ptr<void> old = std::move(m_envelope);
    m_envelope = std::move(envelope);
    // Reset before the new envelope is published, so that a pass that sees it does not start at
    // the old one's position.
    m_envelopePosition.store(0, std::memory_order_release);
    m_liveEnvelope.store(m_envelope.get(), std::memory_order_seq_cst);
    return old;
}

int64_t TMixerInput::MixInto(float* out, int64_t frames, int64_t mixerFrame, uint32_t outChannels,
                             uint32_t mixerRate) {
    TInputCursor* cursor = m_liveCursor.load(std::memory_order_acquire);
    if (!cursor || cursor->ended.load(std::memory_order_acquire)) return 0;
    // The exchange makes this run once per input. Plugged in at mixer frame 48000 with a delay of
    // 4800 and first rendered at 49024, it has 3776 frames left. The clamp covers a mixer that was
    // moved back and a delay already over.
    if (const int64_t from = m_delayFrom.exchange(-1, std::memory_order_acq_rel); from >= 0) {
        // The mixer went on while the input was readied: that much of its delay has passed.
        const int64_t delay = m_delay.load(std::memory_order_acquire);
        m_delay.fetch_sub(std::clamp<int64_t>(mixerFrame - from, 0, delay), std::memory_order_acq_rel);
    }
    int64_t done = 0;
    if (const int64_t delay = m_delay.load(std::memory_order_acquire); delay > 0) {
        done = std::min(delay, frames);
        m_delay.fetch_sub(done, std::memory_order_acq_rel);
        if (const int64_t resumeAt = m_resumeAt.load(std::memory_order_acquire);
            resumeAt >= 0 && delay - done <= resumeAt) {
            m_resumeAt.store(-1, std::memory_order_release);
            m_source->ResumeReadAhead();
        }
    }
    const std::vector<float>* matrix = m_liveMatrix.load(std::memory_order_acquire);
    const TEnvelope* envelope = m_liveEnvelope.load(std::memory_order_acquire);
    TRoute route;
    route.base = m_base;
    route.downmix = (m_flags & MIXER_DOWNMIX) != 0;
    route.matrix = matrix ? matrix->data() : nullptr;
    const uint32_t channels = m_source->Channels();
    bool measured = false;
    while (done < frames) {
        int64_t want = std::min(kMixerChunkFrames, frames - done);
        const int64_t left = m_left.load(std::memory_order_acquire);
        if (left >= 0) want = std::min(want, left);
        // The length is used up. With 1500 left in a block of 2048, the chunks are 1024 and 476,
        // and the third round ends the input.
        if (want == 0) {
            cursor->ended.store(true, std::memory_order_release);
            break;
        }
        const int64_t got = cursor->resampler ? cursor->resampler->Pull(*m_source, m_samples.data(), want)
                                              : m_source->RenderFloat(m_samples.data(), static_cast<uint32_t>(want));
        // A negative count ends the input, while a 0 is only a shortage: the cursor stays live and
        // the next block tries again.
        if (got < 0) {
            cursor->ended.store(true, std::memory_order_release);
            break;
        }
        if (got == 0) break; // the source has nothing buffered: silence for the rest of the block
        // Advances by the frames got, so the envelope stands still during the delay and while the
        // source has nothing.
        const int64_t at = m_envelopePosition.fetch_add(got, std::memory_order_acq_rel);
        if (envelope) envelope->GainsFrom(at, got, m_gains.data());
        // Cleared with the first samples of a call, so the peaks cover all its chunks, and a block
        // without samples keeps the last ones.
        if (!measured) {
            m_peaks[0].store(0.0f, std::memory_order_relaxed);
            m_peaks[1].store(0.0f, std::memory_order_relaxed);
            measured = true;
        }
        // Measured before volume, envelope and matrix, so the level is that of the source's own
        // samples.
        Measure(m_samples.data(), got);
        // The volume and its slide run in the input's own rendered time, like a played channel's.
        m_source->ApplyVolume(m_samples.data(), static_cast<uint32_t>(got), nullptr);
        MixRouted(m_samples.data(), channels, got, out + done * outChannels, outChannels, route, 1.0f,
                  envelope ? m_gains.data() : nullptr);
        // Mixer syncs count in the input's frames from where the cursor was set.
        const int64_t taken = cursor->mixed.fetch_add(got, std::memory_order_acq_rel);
        if (!m_syncs->Empty()) {
            // Both ends are converted and then subtracted, so the ranges join without gaps. 1024
            // frames at 48000 Hz are 940.8 at 44100 Hz; converting each length alone would lose
            // the fraction every time.
            const int64_t from = cursor->ToSource(taken, m_source->SampleRate(), mixerRate);
            m_syncs->CheckRange(from, cursor->ToSource(taken + got, m_source->SampleRate(), mixerRate) - from, nullptr);
        }
        if (left >= 0) m_left.fetch_sub(got, std::memory_order_acq_rel);
        done += got;
    }
    return done;
}

void TMixerInput::Measure(const float* samples, int64_t frames) {
    float peaks[2] = {m_peaks[0].load(std::memory_order_relaxed), m_peaks[1].load(std::memory_order_relaxed)};
    AccumulatePeaks(samples, frames, m_source->Channels(), peaks);
    m_peaks[0].store(peaks[0], std::memory_order_relaxed);
    m_peaks[1].store(peaks[1], std::memory_order_relaxed);
}

} // namespace kestrova::sound::internal
