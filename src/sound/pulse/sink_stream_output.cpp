#include "sound/pulse/sink_stream_output.h"

#include "sound/realtime_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace kestrova::sound::pulse {

namespace {

// Longer than a sink block: how long Start waits for a new stream to play.
constexpr std::chrono::milliseconds kStartWait{200};

// The samples of a rendered block up to its last one that is not silence (searched from the end,
// where sound usually is); 0 for a silent block.
size_t SoundingSampleCount(const float* samples, size_t count) {
    for (size_t i = count; i > 0; --i)
        if (samples[i - 1] != 0.0f) return i;
    return 0;
}

uint32_t MsToBytes(uint32_t ms, const pa_sample_spec& spec) {
    return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &spec));
}

} // namespace

TSinkStreamOutput::TSinkStreamOutput(uint32_t device, std::string sink, const pa_channel_map& map,
                                     TStreamBuffering buffering)
    : m_device(device), m_connection(TPulseConnection::Instance()), m_sink(std::move(sink)), m_map(map), m_buffering(buffering) {}

TSinkStreamOutput::~TSinkStreamOutput() {
    if (m_connected) {
        TPulseLock lock(m_connection);
        if (m_stream && m_playing && m_generation == m_connection.Generation() &&
            pa_stream_get_state(m_stream) == PA_STREAM_READY && SoundStillUnheard()) {
            // Let go of while it plays (a device mixer whose last source just ended): the sink
            // has not yet played the end of the item the stream holds, so it is heard out.
            m_connection.PlayOut(m_stream);
            m_stream = nullptr;
        } else if (m_stream) {
            CloseStream();
        }
    }
    if (m_connected) m_connection.Release();
}

bool TSinkStreamOutput::SoundStillUnheard() const {
    if (m_soundEnd < 0) return false;
    int64_t ear = 0;
    int64_t written = 0;
    // Without the server's answer the sound is taken as unheard: playing it out waits a bounded time.
    if (!EarPosition(ear, written)) return true;
    // The server counts from the stream's start, as m_soundEnd does.
    return ear < m_soundEnd;
}

bool TSinkStreamOutput::EarPosition(int64_t& ear, int64_t& written) const {
    m_connection.WaitFor(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) return false;
    // Straight from the server's snapshot: the frame at the read index is heard the sink's
    // latency after it was taken, and what we wrote follows in order. The library's own latency
    // adds a guess of the transport time and never lets its clock run back, so it can be a
    // block out when the server is slow to answer, and far ahead after the server stalled.
    const int64_t frameBytes = static_cast<int64_t>(pa_frame_size(&m_spec));
    int64_t usec = static_cast<int64_t>(timing->sink_usec);
    if (timing->playing) {
        timeval now{};
        pa_gettimeofday(&now);
        const int64_t age = static_cast<int64_t>(pa_timeval_diff(&now, &timing->timestamp));
        usec += pa_timeval_cmp(&now, &timing->timestamp) >= 0 ? -age : age;
    }
    written = timing->write_index / frameBytes;
    ear = timing->read_index / frameBytes - usec * static_cast<int64_t>(m_spec.rate) / 1000000;
    return true;
}

bool TSinkStreamOutput::NewStream() {
    m_generation = m_connection.Generation();
    m_stream = pa_stream_new(m_connection.Context(), "Kestrova playback", &m_spec, &m_map);
    if (!m_stream) return false;
    m_framesWritten = 0;
    m_soundEnd = -1;
    m_timingKnown = false;
    pa_stream_set_write_callback(m_stream, &OnWrite, this);
    pa_stream_set_state_callback(m_stream, &OnState, m_connection.Mainloop());
    return true;
}

void TSinkStreamOutput::CloseStream() {
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

bool TSinkStreamOutput::Open(uint32_t sampleRate, uint32_t channels) {
    if (m_stream || channels != m_map.channels) return false;
    m_spec.rate = sampleRate;
    m_spec.channels = static_cast<uint8_t>(channels);
    if (!pa_sample_spec_valid(&m_spec) || !pa_channel_map_valid(&m_map)) return false;
    if (!m_connection.Acquire()) return false;
    m_connected = true;
    TPulseLock lock(m_connection);
    if (m_connection.Context() && pa_context_get_state(m_connection.Context()) == PA_CONTEXT_READY)
        return NewStream();
    // The server is away and looked for: the stream is made once it is back.
    if (!m_connection.Down()) return false;
    MarkLost();
    return true;
}

void TSinkStreamOutput::SetSource(IRenderSource* source) {
    if (!m_connected) {
        m_source.store(source, std::memory_order_release);
        return;
    }
    // The write callback runs under the main loop's lock: once we hold it, it has let go of the
    // old source.
    TPulseLock lock(m_connection);
    m_source.store(source, std::memory_order_release);
}

bool TSinkStreamOutput::Start() {
    std::lock_guard control(m_control);
    return StartLocked();
}

bool TSinkStreamOutput::Resume() {
    std::lock_guard control(m_control);
    if (!m_playing) return false;
    return StartLocked();
}

bool TSinkStreamOutput::StartLocked() {
    if (!m_connected) return false;
    TPulseLock lock(m_connection);
    if (!m_connection.Context() || pa_context_get_state(m_connection.Context()) != PA_CONTEXT_READY) {
        // Without the server the start waits for it; a failed stream that is not lost is a fault.
        if (!m_connection.Down()) return false;
        MarkLost();
        m_playing = true;
        return true;
    }
    if (m_stream && m_generation != m_connection.Generation()) {
        // Made on a connection that is gone: a new one in its place.
        CloseStream();
        m_flushed = false;
        m_held.store(false, std::memory_order_relaxed);
    }
    if (!m_stream && !NewStream()) return false;
    m_lost.store(false, std::memory_order_release);
    if (m_flushed) {
        // An emptied stream that starts again is heard in pieces on a sink that cannot rewind;
        // a fresh stream in its place starts clean.
        CloseStream();
        m_flushed = false;
        m_held.store(false, std::memory_order_relaxed);
        if (!NewStream()) return false;
    }
    if (pa_stream_get_state(m_stream) == PA_STREAM_UNCONNECTED) {
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        attr.tlength = m_buffering.bufferMs ? MsToBytes(m_buffering.bufferMs, m_spec) : static_cast<uint32_t>(-1);
        attr.minreq = m_buffering.periodMs ? MsToBytes(m_buffering.periodMs, m_spec) : static_cast<uint32_t>(-1);
        m_requested = attr;
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(m_stream, m_sink.c_str(), &attr, flags, nullptr, nullptr) < 0) return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(m_connection.Mainloop());
        }
    }
    // After a hold, what the server asked for meanwhile is rendered now, from where the channel
    // is; the buffer is filled while corked, so the sound starts with the uncork.
    if (m_held.exchange(false, std::memory_order_relaxed)) FillRequested();
    m_connection.WaitFor(pa_stream_cork(m_stream, 0, nullptr, nullptr));
    // A new stream waits for the sink's next block before it plays, and until then its latency
    // leaves that wait out. Once it plays, what it reports holds: a channel handed over to it
    // is timed by that.
    const auto giveUp = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        m_connection.WaitFor(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        if (!timing || timing->playing || std::chrono::steady_clock::now() >= giveUp ||
            pa_stream_get_state(m_stream) != PA_STREAM_READY)
            break;
        pa_threaded_mainloop_unlock(m_connection.Mainloop());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(m_connection.Mainloop());
    }
    UpdateLatency();
    m_playing = true;
    return true;
}

void TSinkStreamOutput::StopAfterEnd() {
    std::lock_guard control(m_control);
    if (m_stream && m_playing && m_connected) {
        TPulseLock lock(m_connection);
        if (m_generation == m_connection.Generation() && pa_stream_get_state(m_stream) == PA_STREAM_READY &&
            !m_held.load(std::memory_order_relaxed) && SoundStillUnheard()) {
            m_connection.PlayOut(m_stream);
            m_stream = nullptr;
            m_playing = false;
            return;
        }
    }
    HoldLocked(true, false);
}

int64_t TSinkStreamOutput::Hold(bool flush, bool count) {
    std::lock_guard control(m_control);
    return HoldLocked(flush, count);
}

int64_t TSinkStreamOutput::HoldLocked(bool flush, bool count) {
    m_playing = false;
    if (!m_stream) return 0;
    TPulseLock lock(m_connection);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY || (m_flushed && flush)) return 0;
    m_held.store(true, std::memory_order_relaxed);
    m_flushed = flush;
    m_connection.WaitFor(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    if (!flush) return 0;
    // What the sink has not read from the stream once it is corked is what the flush drops.
    int64_t dropped = 0;
    if (count) m_connection.WaitFor(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
    if (const pa_timing_info* timing = count ? pa_stream_get_timing_info(m_stream) : nullptr;
        timing && timing->write_index_corrupt == 0 && timing->read_index_corrupt == 0 &&
        timing->write_index > timing->read_index)
        dropped = (timing->write_index - timing->read_index) / static_cast<int64_t>(pa_frame_size(&m_spec));
    m_connection.WaitFor(pa_stream_flush(m_stream, nullptr, nullptr));
    m_soundEnd = -1; // what was not played is gone
    return dropped;
}

pa_buffer_attr TSinkStreamOutput::GrantedBuffer() {
    pa_buffer_attr attr{};
    if (!m_connected) return attr;
    TPulseLock lock(m_connection);
    if (!m_stream) return attr;
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(m_stream)) attr = *granted;
    return attr;
}

void TSinkStreamOutput::OnState(pa_stream*, void* user) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
}

void TSinkStreamOutput::UpdateLatency() {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &usec, &negative) != 0) {
        // No timing from the server yet (a new stream filled while corked): nothing written to it
        // has been played, so all of it is still ahead. The last stream's latency would tell a
        // short item's end as heard before a frame of it was.
        if (!m_timingKnown) m_latencyFrames.store(m_framesWritten, std::memory_order_release);
        return;
    }
    m_timingKnown = true;
    const int64_t frames = negative ? 0 : static_cast<int64_t>(usec * m_spec.rate / 1000000);
    m_latencyFrames.store(frames, std::memory_order_release);
}

int64_t TSinkStreamOutput::PendingFrames() const {
    // Without a connection nothing more is heard.
    if (!m_connected) return 0;
    // The server's own count, fresh: an estimate from the last write drifts by a sink block.
    TPulseLock lock(m_connection);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY) return 0;
    int64_t ear = 0;
    int64_t written = 0;
    if (!EarPosition(ear, written)) return 0;
    return std::max<int64_t>(0, written - ear);
}

void TSinkStreamOutput::LockRender() {
    m_renderLocks.fetch_add(1, std::memory_order_acq_rel);
    // The write callback runs under the main loop's lock: once we had it, none is under way.
    if (m_connected) TPulseLock wait(m_connection);
}

void TSinkStreamOutput::UnlockRender() {
    if (m_renderLocks.fetch_sub(1, std::memory_order_acq_rel) != 1 || !m_connected) return;
    // What the server asked for meanwhile is rendered now, so the stream never runs low.
    TPulseLock lock(m_connection);
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) FillRequested();
}

void TSinkStreamOutput::FillRequested() {
    const size_t writable = pa_stream_writable_size(m_stream);
    if (writable != static_cast<size_t>(-1) && writable > 0) OnWrite(m_stream, writable, this);
}

void TSinkStreamOutput::OnWrite(pa_stream* stream, size_t bytes, void* user) {
    auto* self = static_cast<TSinkStreamOutput*>(user);
    if (self->m_held.load(std::memory_order_relaxed) || self->m_renderLocks.load(std::memory_order_acquire) > 0)
        return;
    // The server's client thread renders for every stream of the connection.
    RequestRenderScheduling();
    const size_t frameBytes = pa_frame_size(&self->m_spec);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t length = bytes;
        if (pa_stream_begin_write(stream, &data, &length) < 0 || !data) return;
        length -= length % frameBytes;
        if (length == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        {
            // Only our part of the server's callback is real-time: the render must not wait,
            // allocate or touch a file.
            TRealTimeScope realTime;
            IRenderSource* source = self->m_source.load(std::memory_order_acquire);
            if (source) {
                source->Render(static_cast<float*>(data), static_cast<uint32_t>(length / frameBytes));
                const size_t channels = self->m_spec.channels;
                if (const size_t sounding = SoundingSampleCount(static_cast<const float*>(data), length / sizeof(float)))
                    self->m_soundEnd = self->m_framesWritten + static_cast<int64_t>((sounding + channels - 1) / channels);
            } else {
                std::memset(data, 0, length);
            }
            CountRealTimeBlock();
        }
        if (pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        self->m_framesWritten += static_cast<int64_t>(length / frameBytes);
        bytes -= length;
        // The next piece is rendered behind this one: its end is heard that much later.
        self->UpdateLatency();
    }
}

} // namespace kestrova::sound::pulse
