#pragma once
// TAlsaEndpoint: one open PCM and its data threads.
// - Output: a writer thread renders one period into a preallocated float buffer inside the
//   real-time mark (the procedure given, or the output graph of the channels played on the
//   endpoint), converts it to the granted format, leaves the mark and writes it; alsa-lib and its
//   plug-ins take locks, so the write stays outside. Underruns are recovered and counted.
// - Input: a reader thread puts each period, as float, into a lock-free ring of 2000 ms; a
//   delivery thread hands it to the procedure, so the procedure never runs on the reader.
// An endpoint that fails for good tells the lost handler once and its thread ends.

#include "sound/alsa/wasapi.h"
#include "sound/internal/float_ring.h"
#include "sound/output/output.h"

#include <alsa/asoundlib.h>
#include <semaphore.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sound::alsa {

using TAlsaLostHandler = std::function<void(const std::string& error)>;

struct TAlsaOpenRequest {
    std::string id;
    bool input = false;
    bool exclusive = false;
    bool autoformat = false;
    uint32_t freq = 0;
    uint32_t chans = 0;
    float buffer = 0;
    float period = 0;
};

class TAlsaEndpoint final : public IOutput {
public:
    TAlsaEndpoint(uint32_t index, WASAPIPROC proc, void* user, TAlsaLostHandler lost);
    ~TAlsaEndpoint() override;
    TAlsaEndpoint(const TAlsaEndpoint&) = delete;
    TAlsaEndpoint& operator=(const TAlsaEndpoint&) = delete;

    // 0 or the layer's error code.
    int32_t OpenPcm(const TAlsaOpenRequest& request);
    TWasapiInfo Info() const { return m_info; }
    bool IsInput() const { return m_input; }
    uint32_t Index() const { return m_index; }
    bool Running() const { return m_thread.joinable(); }
    // Starts the data threads (false when already running).
    bool StartThreads();
    // Ends the data threads and prepares the PCM for the next start; what it held is dropped.
    void StopThreads(bool reset);
    uint32_t Underruns() const { return m_underruns.load(std::memory_order_relaxed); }

    // IOutput (WASAPIPROC_PLAY): the output graph renders the channels played on the endpoint.
    bool Open(uint32_t, uint32_t) override { return true; }
    uint32_t SampleRate() const override { return m_info.freq; }
    uint32_t Channels() const override { return m_info.chans; }
    void SetSource(IRenderSource* source) override { m_source.store(source, std::memory_order_release); }
    int64_t LatencyFrames() const override { return m_latency.load(std::memory_order_relaxed); }
    void LockRender() override { m_renderLock.lock(); }
    void UnlockRender() override { m_renderLock.unlock(); }

private:
    void WriteLoop();
    void ReadLoop();
    void DeliverLoop();
    // A failed read or write: true when the PCM could be recovered.
    bool Recover(int error);
    void Lost(int error);
    void ToFloat(const uint8_t* in, float* out, size_t samples) const;
    void FromFloat(const float* in, uint8_t* out, size_t samples) const;

    const uint32_t m_index;
    const WASAPIPROC m_proc;
    void* const m_user;
    TAlsaLostHandler m_lost;
    std::string m_id;
    bool m_input = false;
    snd_pcm_t* m_pcm = nullptr;
    snd_pcm_format_t m_format = SND_PCM_FORMAT_FLOAT_LE;
    TWasapiInfo m_info;
    snd_pcm_uframes_t m_periodFrames = 0;
    size_t m_sampleBytes = 4;

    std::vector<float> m_floats;  // one period, preallocated and touched before the start
    std::vector<uint8_t> m_bytes; // the same in the granted format
    std::atomic<IRenderSource*> m_source{nullptr};
    std::recursive_mutex m_renderLock; // taken outside the mark around each period's render
    std::atomic<int64_t> m_latency{0};
    std::atomic<uint32_t> m_underruns{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    // Inputs.
    std::unique_ptr<internal::TSampleRing<float>> m_ring;
    sem_t m_wake;
    std::thread m_delivery;
};

} // namespace kestrova::sound::alsa
