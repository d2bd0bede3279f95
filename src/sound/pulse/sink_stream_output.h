#pragma once
// TSinkStreamOutput: one playback stream on a sink, float32le at the played channel's own rate
// and with the sink's own channel count and map, so the server neither remixes nor upmixes it.
// The write callback renders the attached source (the channel's output graph, which places the
// channel on its speaker pair and gives zeros elsewhere) inside a real-time mark. Start connects
// corked, lets the server fill the buffer and then uncorks, so the sound starts at once; Pause
// and Stop cork it again, so the stream stays open for the next Start.
// While the sound server is away the output is lost: a Start then waits (and answers true) until
// the connection is back, when Resume makes a new stream on the new connection and starts it.

#include "sound/output/output.h"
#include "sound/pulse/pulse_connection.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace kestrova::sound::pulse {

struct TStreamBuffering {
    uint32_t bufferMs = 500; // the stream's target length
    uint32_t periodMs = 0;   // the request size; 0: the server's default
};

class TSinkStreamOutput final : public IOutput {
public:
    TSinkStreamOutput(uint32_t device, std::string sink, const pa_channel_map& map, TStreamBuffering buffering);
    ~TSinkStreamOutput() override;

    bool Open(uint32_t sampleRate, uint32_t channels) override;
    uint32_t SampleRate() const override { return m_spec.rate; }
    uint32_t Channels() const override { return m_spec.channels; }
    void SetSource(IRenderSource* source) override;
    int64_t LatencyFrames() const override { return m_latencyFrames.load(std::memory_order_acquire); }
    // What the stream has taken and not yet played, asked of the server now.
    int64_t PendingFrames() const override;
    // While locked, the write callback leaves the server's requests for later: the stream plays
    // on from what it holds, and the last unlock fills it up.
    void LockRender() override;
    void UnlockRender() override;
    bool Start() override;
    // Holds the sound where it is; the buffered audio stays and Start goes on with it.
    void Pause() { Hold(false, false); }
    // Holds the sound and drops what is buffered, so the next Start begins with new audio.
    void Stop() { Hold(true, false); }
    // Stop, telling how many frames the stream dropped that the sink had not taken: they were
    // never heard. The sink plays out what it took.
    int64_t StopAndCountDropped() { return Hold(true, true); }
    // Stop once the channel has rendered its end: the sound it wrote that the server has not
    // played yet is heard out on the old stream, and the next Start makes a new one. The end is
    // told from an estimate of the latency, which a stalled server makes run ahead, so a plain
    // Stop here would cut the end off.
    void StopAfterEnd();

    // The server went away: the stream plays no more until Resume (or the next Start once the
    // connection is back).
    void MarkLost() { m_lost.store(true, std::memory_order_release); }
    bool IsLost() const { return m_lost.load(std::memory_order_acquire); }
    // The connection is back: a stream that was playing (or was started meanwhile) plays on a
    // new stream; false when it was not to play or could not start.
    bool Resume();

    uint32_t Device() const { return m_device; }
    // The buffer attributes asked for and those the server granted. With the latency adjusted,
    // the server keeps part of the asked length in the sink, so the granted tlength is shorter.
    pa_buffer_attr RequestedBuffer() const { return m_requested; }
    pa_buffer_attr GrantedBuffer();

private:
    static void OnWrite(pa_stream* stream, size_t bytes, void* user);
    // Renders what the server has asked for and the write callback left (main loop lock held).
    void FillRequested();
    static void OnState(pa_stream* stream, void* user);
    void UpdateLatency();
    // The frames dropped unheard when flushing, when asked to count them.
    int64_t Hold(bool flush, bool count);
    // Start with m_control held.
    bool StartLocked();
    // Under the main loop's lock.
    bool NewStream();
    void CloseStream();
    // Whether the server has yet to play sound written to the stream, by its own read position
    // (main loop lock held; asks the server).
    bool SoundStillUnheard() const;
    // The stream's frame at the ear now and the frames written, from a fresh answer of the
    // server (main loop lock held); false when it has none.
    bool EarPosition(int64_t& ear, int64_t& written) const;
    // Hold with m_control held.
    int64_t HoldLocked(bool flush, bool count);

    const uint32_t m_device;
    TPulseConnection& m_connection;
    bool m_connected = false; // holds the connection
    std::string m_sink;
    pa_channel_map m_map;
    TStreamBuffering m_buffering;
    pa_sample_spec m_spec{PA_SAMPLE_FLOAT32LE, 0, 0};
    pa_stream* m_stream = nullptr;
    pa_buffer_attr m_requested{};
    std::atomic<IRenderSource*> m_source{nullptr};
    std::atomic<int64_t> m_latencyFrames{0};
    // While held the write callback leaves the buffer as it is, so nothing the channel renders
    // meanwhile (silence, or the sound of an old position) gets in before the next Start.
    std::atomic<bool> m_held{false};
    std::atomic<int> m_renderLocks{0};
    bool m_flushed = false; // held and emptied; under the main loop's lock
    // Over the stream's making, starting and holding, which wait on the main loop without its
    // lock: a Resume from the connection's watch thread and a control call take turns.
    std::mutex m_control;
    uint64_t m_generation = 0; // the connection's generation m_stream was made in
    bool m_playing = false;    // under m_control: started and not held since
    std::atomic<bool> m_lost{false};
    // Frames written to m_stream, and the frame just after the last one that held sound (-1:
    // none); under the main loop's lock. The server's own count of what it played is measured
    // against these.
    int64_t m_framesWritten = 0;
    int64_t m_soundEnd = -1;
    bool m_timingKnown = false; // the server has told m_stream's latency
};

} // namespace kestrova::sound::pulse
