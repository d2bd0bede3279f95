/*
 * Carries recorded sound from the server's main loop thread to the record procedure on a thread of
 * its own. Start launches that thread and then connects the stream; OnRead copies fragments into
 * the ring and posts the semaphore, and Deliver empties the ring into the procedure. Stop closes
 * the stream before it ends the thread, so nothing is written to the ring after the last drain.
 */
#include "sound/pulse/record_stream.h"

#include "core/format.h"
#include "core/simple_thread.h"
#include "sound/output/output.h"
#include "sound/realtime_thread.h"

#include <algorithm>
#include <cerrno>

namespace kestrova::sound::pulse {

namespace {

uint32_t SampleBytes(bool floatSamples) { return floatSamples ? 4u : 2u; }

// Widened before multiplying, so the product is not cut to 32 bits. At 48000 Hz with 4-byte
// frames, each millisecond of kRecordRingMs takes 192 bytes.
size_t RingBytes(uint32_t freq, uint32_t frameBytes) {
    return static_cast<size_t>(freq) * frameBytes * kRecordRingMs / 1000;
}

} // namespace

TRecordStream::TRecordStream(uint32_t device, HRECORD handle, uint32_t freq, uint32_t chans, bool floatSamples,
                             uint32_t periodMs, RECORDPROC proc, void* user)
    : m_device(device), m_handle(handle), m_frameBytes(chans * SampleBytes(floatSamples)), m_periodMs(periodMs),
      m_proc(proc), m_user(user), m_ring(RingBytes(freq, chans * SampleBytes(floatSamples))) {
    m_spec.format = floatSamples ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    m_spec.rate = freq;
    m_spec.channels = static_cast<uint8_t>(chans);
    sem_init(&m_wake, 0, 0);
}

TRecordStream::~TRecordStream() {
    Stop();
    sem_destroy(&m_wake);
}

bool TRecordStream::Start(TPulseConnection& connection, const std::string& sourceName) {
    if (!pa_sample_spec_valid(&m_spec)) return false;
    m_connection = &connection;
    // Runs before the stream exists, so a failure further down leaves it waiting on the semaphore
    // until Stop, at the latest from the destructor, ends it.
    m_delivery = std::thread([this] { Deliver(); });
    TPulseLock lock(connection);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, m_spec.channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new(connection.Context(), "Kestrova recording", &m_spec, &map);
    if (!m_stream) return false;
    pa_stream_set_read_callback(m_stream, &OnRead, this);
    pa_stream_set_state_callback(m_stream, &OnState, connection.Mainloop());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // The period in bytes: 10 ms at 44100 Hz, 16-bit stereo, is 441 frames or 1764 bytes.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(m_periodMs) * 1000, &m_spec));
    if (pa_stream_connect_record(m_stream, sourceName.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) return false;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state)) return false;
        // Waiting lets go of the main loop's lock, so OnState can run and signal. Other streams
        // signal the same loop, hence the state is read again after each wake-up.
        pa_threaded_mainloop_wait(connection.Mainloop());
    }
}

void TRecordStream::Stop() {
    if (m_stream) {
        // OnRead runs under this lock, so once it is held no read is under way, and with the
        // callback cleared none follows.
        TPulseLock lock(*m_connection);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_delivery.joinable()) {
        m_stopping.store(true, std::memory_order_release);
        sem_post(&m_wake);
        m_delivery.join();
    }
}

void TRecordStream::OnState(pa_stream*, void* user) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
}

void TRecordStream::OnRead(pa_stream* stream, size_t, void* user) {
    auto* self = static_cast<TRecordStream*>(user);
    RequestRenderScheduling(); // the connection's client thread, which may render too
    const void* data = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return;
        // Null data with a length is a hole in the stream: nothing goes to the ring, but the
        // fragment must still be dropped to reach the next.
        if (data) {
            // Our part of the main loop's work: a copy into the ring and a wake-up, nothing that
            // may wait, allocate or touch a file.
            TRealTimeScope scope;
            // The ring's size and every read are whole frames, so what fits is too.
            const size_t whole = length - length % self->m_frameBytes;
            const size_t written = self->m_ring.Write(static_cast<const uint8_t*>(data), whole);
            if (written < length) self->m_dropped.fetch_add(length - written, std::memory_order_relaxed);
            sem_post(&self->m_wake);
            CountRealTimeBlock();
        }
        pa_stream_drop(stream);
    }
}

void TRecordStream::Deliver() {
    SetCurrentThreadName(Format("RecordThread %d", static_cast<int>(m_device)));
    std::vector<uint8_t> block(m_ring.Capacity());
    bool delivering = true;
    for (;;) {
        while (sem_wait(&m_wake) != 0 && errno == EINTR) {
        }
        // Read before the ring is emptied: when it is true the stream is already closed, so the
        // drain below gets all that is left.
        const bool stopping = m_stopping.load(std::memory_order_acquire);
        for (;;) {
            const size_t available = m_ring.Available();
            const size_t take = std::min(available - available % m_frameBytes, block.size());
            if (take == 0) break;
            m_ring.Read(block.data(), take);
            // Once the procedure returns false it is not called again, but the ring is still
            // emptied, so it does not fill up and count drops.
            if (delivering) delivering = m_proc(m_handle, block.data(), static_cast<uint32_t>(take), m_user);
        }
        if (stopping) return;
    }
}

} // namespace kestrova::sound::pulse
