#pragma once
// TChannel: what every handle stands for. It turns float frames from its source into the
// caller's format, runs the DSP chain on them, counts the position and delivers events.
// Sources (decoders, procedures, dummy streams) derive from it.

#include "sound/graph/epoch_retirer.h"
#include "sound/graph/heard_levels.h"
#include "sound/graph/volume_slide.h"
#include "sound/sound.h"

#include <memory>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::sound::internal {

class TChannel;
class TSyncList;
struct TSyncTiming;

// The channel whose inline jump procedure runs on this thread, or null.
TChannel* InlineJumpChannel();

class TChannel {
public:
    TChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, uint32_t kind);
    virtual ~TChannel();
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    HSTREAM Handle() const { return m_handle; }
    void SetHandle(HSTREAM handle) { m_handle = handle; }
    virtual TChannelInfo Info() const;
    uint32_t SampleRate() const { return m_sampleRate; }
    uint32_t Channels() const { return m_channels; }
    bool IsFloat() const { return (m_flags & SAMPLE_FLOAT) != 0; }
    uint32_t BytesPerFrame() const { return m_channels * (IsFloat() ? 4u : 2u); }
    bool IsDecoding() const { return (m_flags & STREAM_DECODE) != 0; }

    // Render path: up to frames float frames through the DSP chain into out, counting the
    // position. Never waits: a seek or chain change under way gives 0 frames this time.
    // -1 once the source has ended and everything was read. timing: when its syncs are heard
    // (null: at once). A reader that still holds frames of its own after the end (a resampler)
    // passes tellEnd false and tells the end with TellEnd once it has given them out.
    int64_t RenderFloat(float* out, uint32_t frames, const TSyncTiming* timing = nullptr, bool tellEnd = true);
    // Render path: SYNC_END for the present end, unless it was told already.
    void TellEnd(const TSyncTiming* timing = nullptr);
    // Control side, before a render: waits until the source has buffered frames frames (or its end).
    virtual void Prefill(int64_t frames) { (void)frames; }
    // A source that waits in a mixer for a start far off, or was taken out of one, keeps nothing
    // decoded ahead: Defer (control side) drops what is buffered and stops the fills; Resume
    // (any thread, wait-free) lets them run again and tells whether they were deferred. A read
    // or a prefill resumes as well.
    virtual void DeferReadAhead() {}
    virtual bool ResumeReadAhead() { return false; }

    // Playing on an output: state (ACTIVE_*) and volume, shared with the render path.
    uint32_t PlayState() const { return m_playState.load(std::memory_order_acquire); }
    void SetPlayState(uint32_t state) { m_playState.store(state, std::memory_order_release); }
    float Volume() const { return m_volume.Value(); }
    void SetVolume(float volume) { m_volume.Set(volume); }
    TVolumeSlide& VolumeSlide() { return m_volume; }
    // Render path: the volume attribute and its slide over rendered frames, after the chain.
    void ApplyVolume(float* samples, uint32_t frames, const TSyncTiming* timing) {
        m_volume.Apply(samples, frames, m_channels, *m_syncs, timing);
    }
    // The peaks of the blocks given to the output it plays on, before the volume.
    THeardLevels& HeardLevels() { return m_heardLevels; }
    const THeardLevels& HeardLevels() const { return m_heardLevels; }
    // The speaker pair (flags n shl 24) the channel plays on; ChannelFlags moves it.
    uint32_t Speakers() const { return m_speakers.load(std::memory_order_relaxed); }
    void SetSpeakers(uint32_t speakers) { m_speakers.store(speakers & SPEAKER_MASK, std::memory_order_relaxed); }
    // The first frame a position query may report after a set: frames still in the output's
    // latency belong to the old position.
    int64_t HeardFloor() const { return m_heardFloor.load(std::memory_order_acquire); }
    void SetHeardFloor(int64_t frame) { m_heardFloor.store(frame, std::memory_order_release); }
    // The sink device a played channel was made for (the creating thread's, 0: none) and the
    // buffer settings of that thread then: it plays there whichever thread starts it.
    struct TSinkHome {
        uint32_t device = 0;
        uint32_t bufferMs = 0;
        uint32_t periodMs = 0;
    };
    const TSinkHome& SinkHome() const { return m_sinkHome; }
    // The output frame at which a played channel's sound ended (-1: it has not): it plays on
    // until that frame is heard. A play or a position set clears it.
    int64_t EndFrame() const { return m_endFrame.load(std::memory_order_acquire); }
    void SetEndFrame(int64_t frame) { m_endFrame.store(frame, std::memory_order_release); }

    // Each returns 0 or an error code; results go to out parameters.
    virtual int32_t GetData(void* buffer, uint32_t length, int32_t& bytes);
    virtual int32_t GetAvailable(int32_t& bytes);
    virtual int32_t GetLength(int64_t& frames) const;
    int64_t Position() const { return m_position.load(std::memory_order_acquire); }
    virtual int32_t SetPosition(int64_t frame);
    virtual uint32_t IsActive() const = 0;
    virtual int32_t GetTags(uint32_t type, std::vector<std::string>& lines);

    // The channel's syncs; the render path checks them as it reads.
    TSyncList& Syncs() const { return *m_syncs; }
    // Inside an inline jump procedure of this channel (render path, read lock held): moves the
    // read position to frame without waiting (a decoder within its retained history, a tempo
    // stream through its producer). 0 or an error code.
    virtual int32_t JumpInline(int64_t frame) { (void)frame; return ERROR_NOTAVAIL; }
    // Attributes beyond the volume (tempo streams): 0 or an error code.
    virtual int32_t SetExtraAttribute(uint32_t attribute, float value) { return ERROR_ILLPARAM; }
    virtual int32_t GetExtraAttribute(uint32_t attribute, float& value) const { return ERROR_ILLPARAM; }

    // owner keeps user alive for as long as the DSP is in the chain (effects own their state so).
    // Neither waits for the render path: a new chain is swapped in whole, so an effect changed on
    // air never costs a block. After RemoveDSP the procedure is no longer running.
    HDSP AddDSP(DSPPROC proc, void* user, int32_t priority, std::shared_ptr<void> owner = nullptr);
    bool RemoveDSP(HDSP dsp);
    uint32_t AddEventHandler(TChannelEventProc proc);
    bool RemoveEventHandler(uint32_t id);

    // Called once when the handle is freed, before the last reference goes: stops the
    // channel's own threads so that nothing calls back afterwards.
    virtual void Stop() {}

    // True when ReadFrames sets the position itself (in other frames than it delivers).
    virtual bool CountsOwnPosition() const { return false; }
    // Such a channel: about how many frames it delivers while its position moves on by
    // positionFrames, so that a read stops close to an inline jump.
    virtual int64_t FramesForPositionStep(int64_t positionFrames) const { return positionFrames; }

protected:
    // Up to frames float frames of the source into out: the count (0 when nothing is there yet),
    // or -1 once the source has ended and everything was read. The read lock is held.
    virtual int64_t ReadFrames(float* out, int64_t frames) = 0;
    void RaiseEvent(TChannelEvent event, uint32_t data);
    // One read of at most frames frames from the source through the chain, with the syncs it
    // passes (read lock held): the count, 0 for nothing now, -1 at the end.
    int64_t ReadChunk(float* out, int64_t frames, const TSyncTiming* timing, bool tellEnd = true);
    // Runs the DSP chain over frames float frames (read lock held; wait-free).
    void RunDSPs(float* samples, uint32_t frames);
    // Render path, read lock held: the inline jump procedures set at frame.
    void RunInlineJumps(int64_t frame);
    // Converts float frames into the caller's format.
    void Deliver(const float* samples, uint32_t frames, uint8_t* out) const;
    // From the caller's format into float frames.
    void Accept(const uint8_t* in, uint32_t frames, float* samples) const;
    void SetPositionFrames(int64_t frame) { m_position.store(frame, std::memory_order_release); }
    // Inside ReadFrames: when syncs raised by this read are heard (null: at once).
    const TSyncTiming* ReadTiming() const { return m_readTiming; }

    // Held by readers and by whatever changes the DSP chain or the position; real-time threads
    // only try it.
    std::mutex m_readLock;
    std::vector<float> m_scratch; // kChunkFrames frames, touched before use
    static constexpr uint32_t kChunkFrames = 4096;

private:
    struct TDSPEntry {
        HDSP handle;
        DSPPROC proc;
        void* user;
        int32_t priority;
        std::shared_ptr<void> owner;
    };
    using TDSPChain = std::vector<TDSPEntry>; // highest priority first; never changed once published
    // Control side, m_dspLock held: makes chain the one the render path runs.
    void PublishDSPs(std::shared_ptr<const TDSPChain> chain);
    struct TEventHandler {
        uint32_t id;
        TChannelEventProc proc;
    };

    HSTREAM m_handle = 0;
    const uint32_t m_sampleRate;
    const uint32_t m_channels;
    const uint32_t m_flags;
    const uint32_t m_kind;
    std::atomic<int64_t> m_position{0};
    std::atomic<uint32_t> m_playState{ACTIVE_STOPPED};
    TVolumeSlide m_volume;
    THeardLevels m_heardLevels;
    std::atomic<uint32_t> m_speakers;
    std::atomic<int64_t> m_heardFloor{0};
    TSinkHome m_sinkHome;
    std::atomic<int64_t> m_endFrame{-1};
    std::shared_ptr<TSyncList> m_syncs;
    bool m_endRaised = false; // under m_readLock: SYNC_END told for the present end
    const TSyncTiming* m_readTiming = nullptr; // under m_readLock
    // Changed chains are swapped in; a replaced one is retired and freed on the control side once
    // no render pass can still run it.
    std::atomic<const TDSPChain*> m_dsps{nullptr};
    std::mutex m_dspLock; // control side: the chain's owner and the retirer
    std::shared_ptr<const TDSPChain> m_dspOwned;
    TEpochRetirer m_dspRetirer;
    std::recursive_mutex m_eventLock; // held while delivering, so removing waits for a delivery
    std::vector<TEventHandler> m_eventHandlers;
    uint32_t m_nextEventID = 1;
};

} // namespace kestrova::sound::internal
