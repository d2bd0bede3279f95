/*
 * Moves float audio between a single ALSA PCM and a procedure or render source. OpenPcm settles
 * the format and sizes the buffers, StartThreads launches the loops, and StopThreads joins them
 * and prepares the PCM, so start and stop can be repeated after one open. For output, WriteLoop
 * fills m_floats, converts it into m_bytes and writes that; for input, ReadLoop converts the other
 * way and passes samples through m_ring to DeliverLoop, which sleeps on m_wake. The loops watch
 * m_stopping, and a failed ALSA call goes through Recover, with Lost ending the loop when that
 * does not help.
 */
#include "sound/alsa/alsa_endpoint.h"

#include "core/debug_trace.h"
#include "core/format.h"
#include "core/simple_thread.h"
#include "sound/realtime_thread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kestrova::sound::alsa {

namespace {

constexpr int kWaitMs = 100; // how often a waiting data thread looks at its stop flag
// How far the delivery thread may fall behind the reader: at 48000 Hz stereo OpenPcm asks for
// 48000 * 2 * 2000 / 1000 = 192000 samples.
constexpr uint32_t kRingMs = 2000;

// A sample of the granted format from float, clipped.
template <class T> T ScaledSample(float value, double scale) {
    // Clipping comes before scaling, so 1.5 gives 32767 and -1.5 gives -32767 for 16 bits. The
    // arithmetic is in double because a float cannot hold 2147483647 and would round it up past
    // the int32_t range.
    const double clipped = std::clamp(static_cast<double>(value), -1.0, 1.0) * scale;
    return static_cast<T>(std::lrint(std::clamp(clipped, -scale - 1, scale)));
}

} // namespace

TAlsaEndpoint::TAlsaEndpoint(uint32_t index, WASAPIPROC proc, void* user, TAlsaLostHandler lost)
    : m_index(index), m_proc(proc), m_user(user), m_lost(std::move(lost)) {
    // Private to the process and starting at zero, so the delivery thread sleeps until the first
    // post.
    sem_init(&m_wake, 0, 0);
}

TAlsaEndpoint::~TAlsaEndpoint() {
    // The loops use m_pcm and m_wake, so they must have ended before either is released.
    StopThreads(true);
    if (m_pcm) snd_pcm_close(m_pcm);
    sem_destroy(&m_wake);
}

int32_t TAlsaEndpoint::OpenPcm(const TAlsaOpenRequest& request) {
    m_id = request.id;
    m_input = request.input;
    // Non-blocking, so a busy device makes the open fail instead of waiting, and the loops wait
    // through snd_pcm_wait with a timeout. The exclusive flags keep alsa-lib from converting rate,
    // channels or format behind the caller's back.
    const int mode = SND_PCM_NONBLOCK | (request.exclusive ? (SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS |
                                                              SND_PCM_NO_AUTO_FORMAT)
                                                           : 0);
    if (snd_pcm_open(&m_pcm, request.id.c_str(), request.input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     mode) < 0) {
        // Keeps the destructor from closing a PCM that did not open. The failures further down
        // leave m_pcm open for the destructor to close.
        m_pcm = nullptr;
        return ERROR_BUSY;
    }
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(m_pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(m_pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        return ERROR_FORMAT;
    // In order of preference; the first format the PCM accepts wins. kInfoFormats runs parallel to
    // this array, so both must change together.
    constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};
    constexpr uint32_t kInfoFormats[] = {WASAPI_FORMAT_FLOAT, WASAPI_FORMAT_32BIT, WASAPI_FORMAT_16BIT};
    bool formatSet = false;
    for (size_t i = 0; i < std::size(kFormats) && !formatSet; ++i) {
        if (snd_pcm_hw_params_set_format(m_pcm, params, kFormats[i]) == 0) {
            m_format = kFormats[i];
            m_info.format = kInfoFormats[i];
            formatSet = true;
        }
    }
    if (!formatSet) return ERROR_FORMAT;
    unsigned int channels = request.chans;
    unsigned int rate = request.freq;
    // The near calls overwrite channels and rate with what was granted, and those values go into
    // m_info below. Without autoformat anything but an exact match is refused.
    if (request.autoformat) {
        if (snd_pcm_hw_params_set_channels_near(m_pcm, params, &channels) < 0) return ERROR_FORMAT;
        int dir = 0;
        if (snd_pcm_hw_params_set_rate_near(m_pcm, params, &rate, &dir) < 0) return ERROR_FORMAT;
    } else {
        if (snd_pcm_hw_params_set_channels(m_pcm, params, channels) < 0) return ERROR_FORMAT;
        if (snd_pcm_hw_params_set_rate(m_pcm, params, rate, 0) < 0) return ERROR_FORMAT;
    }
    // A buffer of 0.02 s gives 20000 us and, with no period asked for, periods of 5000 us. The
    // floor of 1 ms turns a buffer of 0 into 1000 us and 250 us.
    unsigned int bufferUs = static_cast<unsigned int>(std::max(0.001f, request.buffer) * 1e6f);
    unsigned int periodUs = request.period > 0 ? static_cast<unsigned int>(request.period * 1e6f) : bufferUs / 4;
    int dir = 0;
    if (snd_pcm_hw_params_set_buffer_time_near(m_pcm, params, &bufferUs, &dir) < 0) return ERROR_FORMAT;
    // The call above may have changed dir, which is an input here too. The period is only a wish:
    // the size that counts is read back once the parameters are set.
    dir = 0;
    snd_pcm_hw_params_set_period_time_near(m_pcm, params, &periodUs, &dir);
    if (snd_pcm_hw_params(m_pcm, params) < 0) return ERROR_FORMAT;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_hw_params_get_buffer_size(params, &bufferFrames);
    snd_pcm_hw_params_get_period_size(params, &m_periodFrames, &dir);
    // The loops and the division below need at least one frame per period.
    if (m_periodFrames == 0) m_periodFrames = std::max<snd_pcm_uframes_t>(bufferFrames / 4, 1);

    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_sw_params_current(m_pcm, software);
    // An output starts once its whole periods fill the buffer, so the first periods are not an
    // underrun; a threshold the writer's periods never reach would never start it.
    const snd_pcm_uframes_t wholePeriods = std::max<snd_pcm_uframes_t>(bufferFrames / m_periodFrames, 1) * m_periodFrames;
    // A buffer of 1000 frames with periods of 300 gives a threshold of 3 * 300 = 900.
    snd_pcm_sw_params_set_start_threshold(m_pcm, software, request.input ? 1 : std::min(wholePeriods, bufferFrames));
    // Lets snd_pcm_wait return when a whole period can be moved, not for a few frames.
    snd_pcm_sw_params_set_avail_min(m_pcm, software, m_periodFrames);
    if (snd_pcm_sw_params(m_pcm, software) < 0) return ERROR_FORMAT;

    m_info.freq = rate;
    m_info.chans = channels;
    m_info.period = static_cast<uint32_t>(m_periodFrames);
    // Counted in float whatever the granted format: 960 stereo frames are 960 * 2 * 4 = 7680
    // bytes.
    m_info.buflen = static_cast<uint32_t>(bufferFrames * channels * sizeof(float));
    m_sampleBytes = static_cast<size_t>(snd_pcm_format_physical_width(m_format) / 8);
    // Preallocated and touched here: the data thread only reuses them.
    m_floats.assign(static_cast<size_t>(m_periodFrames) * channels, 0.0f);
    m_bytes.assign(m_floats.size() * m_sampleBytes, 0);
    // A full buffer stands as the estimate until WriteLoop measures the real delay.
    m_latency.store(static_cast<int64_t>(bufferFrames), std::memory_order_relaxed);
    if (request.input)
        m_ring = std::make_unique<internal::TSampleRing<float>>(static_cast<size_t>(rate) * channels * kRingMs / 1000);
    return 0;
}

bool TAlsaEndpoint::StartThreads() {
    // A thread that ended through Lost is still joinable, so a new start is refused until
    // StopThreads has joined it.
    if (m_thread.joinable() || !m_pcm) return false;
    // Must be cleared before the threads exist, or they would see the old stop and return at once.
    m_stopping.store(false, std::memory_order_release);
    if (snd_pcm_state(m_pcm) != SND_PCM_STATE_PREPARED) snd_pcm_prepare(m_pcm);
    if (m_input) {
        // Capture is started explicitly, with the consumer of the ring already created. An output
        // has no such call: its first writes reach the start threshold.
        m_delivery = std::thread([this] { DeliverLoop(); });
        snd_pcm_start(m_pcm);
        m_thread = std::thread([this] { ReadLoop(); });
    } else {
        m_thread = std::thread([this] { WriteLoop(); });
    }
    return true;
}

void TAlsaEndpoint::StopThreads(bool reset) {
    // Must not run on a data thread, which would then join itself. The reader is joined before the
    // delivery thread, so no more samples enter the ring while the latter finishes; the extra post
    // wakes it even if nothing was recorded.
    m_stopping.store(true, std::memory_order_release);
    if (m_thread.joinable()) m_thread.join();
    if (m_delivery.joinable()) {
        sem_post(&m_wake);
        m_delivery.join();
    }
    if (m_pcm && snd_pcm_state(m_pcm) != SND_PCM_STATE_DISCONNECTED) {
        // What the PCM holds is dropped either way; without a reset the next start goes on
        // with a new buffer just the same, since a stopped PCM keeps nothing to go on with.
        (void)reset;
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }
}

void TAlsaEndpoint::ToFloat(const uint8_t* in, float* out, size_t samples) const {
    switch (m_format) {
    case SND_PCM_FORMAT_S32_LE:
        for (size_t i = 0; i < samples; ++i) {
            // Copied through memcpy because a byte buffer may not be read as int32_t directly.
            int32_t v;
            std::memcpy(&v, in + i * 4, 4);
            out[i] = static_cast<float>(v / 2147483648.0);
        }
        break;
    case SND_PCM_FORMAT_S16_LE:
        for (size_t i = 0; i < samples; ++i) {
            int16_t v;
            std::memcpy(&v, in + i * 2, 2);
            // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0, so the
            // result stays within -1 to 1.
            out[i] = static_cast<float>(v / 32768.0);
        }
        break;
    default: std::memcpy(out, in, samples * sizeof(float)); break;
    }
}

// The reverse of ToFloat but with a scale of 32767 or 2147483647, so that 1.0 still fits the
// integer. Float output is copied as it is, without clipping.
void TAlsaEndpoint::FromFloat(const float* in, uint8_t* out, size_t samples) const {
    switch (m_format) {
    case SND_PCM_FORMAT_S32_LE:
        for (size_t i = 0; i < samples; ++i) {
            const int32_t v = ScaledSample<int32_t>(in[i], 2147483647.0);
            std::memcpy(out + i * 4, &v, 4);
        }
        break;
    case SND_PCM_FORMAT_S16_LE:
        for (size_t i = 0; i < samples; ++i) {
            const int16_t v = ScaledSample<int16_t>(in[i], 32767.0);
            std::memcpy(out + i * 2, &v, 2);
        }
        break;
    default: std::memcpy(out, in, samples * sizeof(float)); break;
    }
}

// A full or empty buffer is no failure, so -EAGAIN passes without touching the PCM. For an input
// the -EPIPE counted below is an overrun.
bool TAlsaEndpoint::Recover(int error) {
    if (error == -EAGAIN) return true;
    if (error == -EPIPE) m_underruns.fetch_add(1, std::memory_order_relaxed);
    DebugTrace(Format("ALSA %s: %s, recovering", m_id.c_str(), snd_strerror(error)));
    if (snd_pcm_recover(m_pcm, error, 1) < 0) return false;
    // Recovery from an overrun leaves the PCM prepared but not running. An output starts again by
    // itself when the writes reach the threshold.
    if (m_input) snd_pcm_start(m_pcm);
    return true;
}

void TAlsaEndpoint::Lost(int error) {
    if (m_lost) m_lost(snd_strerror(error));
}

void TAlsaEndpoint::WriteLoop() {
    SetCurrentThreadName(Format("ALSA %s", m_id.c_str()));
    RequestRenderScheduling();
    const auto frames = static_cast<uint32_t>(m_periodFrames);
    const size_t samples = m_floats.size();
    while (!m_stopping.load(std::memory_order_acquire)) {
        // Negative values are errors, such as -EPIPE after an underrun.
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
        if (avail < 0) {
            if (!Recover(static_cast<int>(avail))) return Lost(static_cast<int>(avail));
            continue;
        }
        // Rendering waits until a whole period fits, which keeps the rendered audio close to the
        // time it is heard. A timeout returns 0 and just leads back to the stop check.
        if (static_cast<snd_pcm_uframes_t>(avail) < m_periodFrames) {
            const int waited = snd_pcm_wait(m_pcm, kWaitMs);
            if (waited < 0 && !Recover(waited)) return Lost(waited);
            continue;
        }
        {
            // Whoever holds this through LockRender keeps the period from being rendered, for
            // example while the source changes. Declared before the mark, it is released after the
            // mark has ended.
            std::lock_guard render(m_renderLock);
            TRealTimeScope realTime;
            if (m_proc) {
                const uint32_t bytes = m_proc(m_floats.data(), static_cast<uint32_t>(samples * sizeof(float)), m_user);
                // Caps a count larger than the buffer and silences what was not filled: 1000 bytes
                // are 250 samples, and the rest become 0.
                const size_t filled = std::min<size_t>(bytes / sizeof(float), samples);
                std::fill(m_floats.begin() + static_cast<ptrdiff_t>(filled), m_floats.end(), 0.0f);
            } else if (IRenderSource* source = m_source.load(std::memory_order_acquire)) {
                source->Render(m_floats.data(), frames);
            } else {
                std::fill(m_floats.begin(), m_floats.end(), 0.0f);
            }
            FromFloat(m_floats.data(), m_bytes.data(), samples);
            CountRealTimeBlock();
        }
        // A non-blocking write may take part of a period. done counts frames, so after 100 stereo
        // 16-bit frames the next write starts at byte 100 * 2 * 2 = 400. It survives a recovery,
        // so the remainder is still written; a stop abandons it.
        snd_pcm_uframes_t done = 0;
        while (done < m_periodFrames && !m_stopping.load(std::memory_order_acquire)) {
            const snd_pcm_sframes_t written =
                snd_pcm_writei(m_pcm, m_bytes.data() + done * m_info.chans * m_sampleBytes, m_periodFrames - done);
            if (written >= 0) {
                done += static_cast<snd_pcm_uframes_t>(written);
                continue;
            }
            if (written == -EAGAIN) {
                const int waited = snd_pcm_wait(m_pcm, kWaitMs);
                if (waited < 0 && !Recover(waited)) return Lost(waited);
                continue;
            }
            if (!Recover(static_cast<int>(written))) return Lost(static_cast<int>(written));
        }
        snd_pcm_sframes_t delay = 0;
        // On failure the last measured latency stays in place.
        if (snd_pcm_delay(m_pcm, &delay) == 0) m_latency.store(delay, std::memory_order_relaxed);
    }
}

void TAlsaEndpoint::ReadLoop() {
    SetCurrentThreadName(Format("ALSA %s", m_id.c_str()));
    RequestRenderScheduling();
    const size_t samples = m_floats.size();
    while (!m_stopping.load(std::memory_order_acquire)) {
        const snd_pcm_sframes_t read = snd_pcm_readi(m_pcm, m_bytes.data(), m_periodFrames);
        // Nothing recorded yet: wait at most kWaitMs, so that a stop is noticed even on a silent
        // device.
        if (read == -EAGAIN) {
            const int waited = snd_pcm_wait(m_pcm, kWaitMs);
            if (waited < 0 && !Recover(waited)) return Lost(waited);
            continue;
        }
        if (read < 0) {
            if (!Recover(static_cast<int>(read))) return Lost(static_cast<int>(read));
            continue;
        }
        if (read == 0) continue;
        {
            // A copy into the ring and a wake-up: nothing that may wait, allocate or touch a file.
            TRealTimeScope realTime;
            // A read may return less than a period, and only the samples it delivered go on.
            const size_t count = std::min(samples, static_cast<size_t>(read) * m_info.chans);
            ToFloat(m_bytes.data(), m_floats.data(), count);
            m_ring->Write(m_floats.data(), count);
            sem_post(&m_wake);
            CountRealTimeBlock();
        }
    }
}

void TAlsaEndpoint::DeliverLoop() {
    SetCurrentThreadName(Format("ALSA delivery %s", m_id.c_str()));
    // As large as the ring, so the loop below allocates nothing.
    std::vector<float> block(m_ring->Capacity());
    for (;;) {
        // A signal can interrupt the wait without a post, so it is repeated.
        while (sem_wait(&m_wake) != 0 && errno == EINTR) {
        }
        // Read before draining, so a stop seen here still hands over what the ring holds in this
        // pass before the thread returns.
        const bool stopping = m_stopping.load(std::memory_order_acquire);
        for (;;) {
            const size_t available = m_ring->Available();
            // Takes whole frames only: 7 samples of a stereo stream give 6. One pass can empty
            // several periods, so later wake-ups may find nothing and stop at once.
            const size_t take = std::min(available - available % m_info.chans, block.size());
            if (take == 0) break;
            m_ring->Read(block.data(), take);
            // Without a procedure the samples are still read, which keeps the ring from filling
            // up.
            if (m_proc) m_proc(block.data(), static_cast<uint32_t>(take * sizeof(float)), m_user);
        }
        if (stopping) return;
    }
}

} // namespace kestrova::sound::alsa
