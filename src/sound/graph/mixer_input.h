#pragma once
// TMixerInput: one channel plugged into a mixer. The control side makes it with all the memory
// the render path needs and publishes changes (position, matrix, envelope) as new immutable
// objects behind atomic pointers; the mixer retires the old ones through its epoch.

#include "sound/graph/resampler.h"
#include "sound/graph/routing.h"
#include "sound/internal/channel.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kestrova::sound::internal {

class TSyncList;

// Where the input stands: the source frame it was plugged in or set at, and what the mixer has
// taken since. A position set replaces it as a whole, with a fresh resampler.
struct TInputCursor {
    int64_t anchor = 0;                     // source frame
    std::unique_ptr<TResampler> resampler; // null at the mixer's rate
    std::atomic<int64_t> mixed{0};          // mixer frames of sound taken since anchor
    std::atomic<bool> ended{false};         // the source (or the length) has ended

    // The source frame reached after mixed mixer frames.
    int64_t ToSource(int64_t mixedFrames, uint32_t sourceRate, uint32_t mixerRate) const {
        return anchor + mixedFrames * sourceRate / mixerRate;
    }
};

// Volume envelope nodes in mixer frames, sorted.
struct TEnvelope {
    std::vector<int64_t> positions;
    std::vector<float> gains;
    // The gain at frame: held before the first and after the last node, linear in between.
    float GainAt(int64_t frame) const;
    // The gains of count frames from frame on, each as GainAt gives it, with one search.
    void GainsFrom(int64_t frame, int64_t count, float* out) const;
};

class TMixerInput {
public:
    // The start delay counts from the mixer's frame delayFrom: the passes that run while the input
    // is readied are part of it.
    TMixerInput(std::shared_ptr<TChannel> source, uint32_t flags, int64_t delayFrom, int64_t delayFrames,
                int64_t lengthFrames);
    ~TMixerInput();
    TMixerInput(const TMixerInput&) = delete;
    TMixerInput& operator=(const TMixerInput&) = delete;

    const std::shared_ptr<TChannel>& Source() const { return m_source; }
    uint32_t Flags() const { return m_flags; }
    bool AutoFree() const;

    // Render path: adds up to frames frames into out (the mixer's channels), which start at the
    // mixer's frame mixerFrame; returns the frames this input occupied (its delay counts), so the
    // mixer knows how far its inputs reached.
    int64_t MixInto(float* out, int64_t frames, int64_t mixerFrame, uint32_t outChannels, uint32_t mixerRate);
    // The input still sounds or waits for its start.
    bool Live() const;
    bool Waiting() const { return m_delay.load(std::memory_order_acquire) > 0; }
    // Control side, when plugged in: with a start more than leadFrames mixer frames away the
    // source's read-ahead waits until the mixer is that close to it.
    void HoldReadAhead(int64_t leadFrames);
    bool ReadAheadHeld() const { return m_resumeAt.load(std::memory_order_acquire) >= 0; }

    // Control side: a new cursor (made by the caller) and what it replaces.
    std::shared_ptr<TInputCursor> Cursor() const { return m_cursor; }
    std::shared_ptr<void> SetCursor(std::shared_ptr<TInputCursor> cursor);
    std::shared_ptr<void> SetMatrix(std::shared_ptr<std::vector<float>> matrix);
    std::shared_ptr<void> SetEnvelope(std::shared_ptr<TEnvelope> envelope);
    void SetEnvelopePosition(int64_t frame) { m_envelopePosition.store(frame, std::memory_order_release); }
    // Peaks of the last block (left, right), before the volume.
    float Peak(int side) const { return m_peaks[side].load(std::memory_order_relaxed); }
    // Syncs set through the mixer, in the input's frames; they fire when the mixer takes the frame.
    TSyncList& Syncs() const { return *m_syncs; }

private:
    void Measure(const float* samples, int64_t frames);

    const std::shared_ptr<TChannel> m_source;
    const uint32_t m_flags;
    const uint32_t m_base;
    std::atomic<int64_t> m_delay;   // mixer frames still silent before the start
    std::atomic<int64_t> m_delayFrom; // the mixer frame m_delay counts from, until the first pass; then -1
    std::atomic<int64_t> m_left;    // mixer frames still to sound; -1: no limit
    std::atomic<int64_t> m_envelopePosition{0};
    std::atomic<int64_t> m_resumeAt{-1}; // delay at which the source's read-ahead resumes; -1: runs
    std::atomic<float> m_peaks[2];

    // Published to the render path; the shared owners stay with the control side.
    std::shared_ptr<TInputCursor> m_cursor;
    std::atomic<TInputCursor*> m_liveCursor{nullptr};
    std::shared_ptr<std::vector<float>> m_matrix;
    std::atomic<const std::vector<float>*> m_liveMatrix{nullptr};
    std::shared_ptr<TEnvelope> m_envelope;
    std::atomic<const TEnvelope*> m_liveEnvelope{nullptr};

    std::vector<float> m_samples; // render path: one chunk of the source
    std::vector<float> m_gains;   // render path: one chunk of envelope gains
    const std::shared_ptr<TSyncList> m_syncs;
};

} // namespace kestrova::sound::internal
