#pragma once
// IOutput: where rendered sound goes. A device output (or the offline and silent ones) opens
// with a rate and a channel count and calls its render source from a callback thread that it
// marks real-time (MarkCurrentThreadRealTime or TRealTimeScope) before the first call. The
// source mixes whatever plays on the output; it never waits, locks, allocates or logs.

#include <cstdint>
#include <memory>

namespace kestrova::sound {

class IRenderSource {
public:
    virtual ~IRenderSource() = default;
    // Control side, outside the real-time mark: may wait until the sources have buffered what
    // the next frames need. Outputs that cannot wait (devices) never call it.
    virtual void Prepare(uint32_t frames) = 0;
    // Render path: frames interleaved float frames of the output's channel count into out.
    virtual void Render(float* out, uint32_t frames) = 0;
};

class IOutput {
public:
    virtual ~IOutput() = default;
    // False when the output cannot run with this format.
    virtual bool Open(uint32_t sampleRate, uint32_t channels) = 0;
    virtual uint32_t SampleRate() const = 0;
    virtual uint32_t Channels() const = 0;
    // The source to pull (not owned; null detaches it). Called on the control side only.
    virtual void SetSource(IRenderSource* source) = 0;
    // Frames between the render and the ear now.
    virtual int64_t LatencyFrames() const = 0;
    // Control side: of what was rendered so far, the frames not yet heard at this moment.
    // Outputs whose latency is fixed between renders answer their latency.
    virtual int64_t PendingFrames() const { return LatencyFrames(); }
    // Control side: no render starts until the last UnlockRender, and one under way is waited
    // for; a device stream plays on from what it holds meanwhile. Keep it short. Locks nest.
    virtual void LockRender() = 0;
    virtual void UnlockRender() = 0;
    // Begins to pull the attached source. Outputs that run from Open on need nothing here;
    // device streams fill their buffer first, so the sound starts at once.
    virtual bool Start() { return true; }
};

// Makes an opened output current for the channels played from now on; null: none.
void SetCurrentOutput(std::shared_ptr<IOutput> output);

// Marks the calling thread real-time for its own lifetime and restores the mark after.
class TRealTimeScope {
public:
    TRealTimeScope();
    ~TRealTimeScope();
    TRealTimeScope(const TRealTimeScope&) = delete;
    TRealTimeScope& operator=(const TRealTimeScope&) = delete;

private:
    bool m_was;
};

} // namespace kestrova::sound
