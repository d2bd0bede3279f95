#pragma once
// TUrlChannel: a network stream. Its own download thread receives and decodes into the ring
// (the network may block it for as long as it likes); readers take only what has arrived and
// never wait. It reports stalls and resumes, in-band metadata and the end of the download.

#include "core/simple_thread.h"
#include "sound/internal/decoder_channel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova::sound::internal {

// FFmpeg's interrupt callback of one network stream: a deadline for the open and the abort
// when the stream is freed, so no blocking read outlives its handle.
struct TNetInterrupt {
    std::atomic<int64_t> deadline{0}; // TickCount64 value; 0: none
    std::atomic<bool> aborted{false};
    static int Check(void* self);
};

class TUrlChannel final : public TDecoderChannel {
public:
    TUrlChannel(std::unique_ptr<TFFmpegDecoder> decoder, std::unique_ptr<TAvioAdapter> io, uint32_t flags,
                std::string url, std::shared_ptr<TNetInterrupt> interrupt, uint32_t bufferMs, uint32_t prebufferPercent);
    ~TUrlChannel() override;

    void Start(); // starts the download thread once the handle exists
    void Stop() override;
    uint32_t IsActive() const override;
    int32_t GetTags(uint32_t type, std::vector<std::string>& lines) override;
    // The read-ahead pool delivers the stall events readers noted.
    void FillAhead() override;

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    void Download(TSimpleThread& thread);
    // Under m_decodeLock: true when a new metadata block arrived.
    bool TakeMetadata();

    std::shared_ptr<TNetInterrupt> m_interrupt;
    const size_t m_prebufferSamples;
    std::atomic<bool> m_prebuffered{false}; // the prebuffer has arrived once
    std::atomic<bool> m_stalled{false};
    std::atomic<uint64_t> m_producedAtStall{0};
    std::atomic<bool> m_stallPending{false}; // noted by a reader, not yet told
    std::atomic<bool> m_downloadOver{false};  // the end of the download has been told (or never will be)
    std::mutex m_stallLock;
    std::mutex m_metaLock;
    std::string m_meta; // the last raw metadata block
    std::unique_ptr<TSimpleThread> m_thread;
};

} // namespace kestrova::sound::internal
