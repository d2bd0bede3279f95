#pragma once
// TDecoderChannel: a channel over a TFFmpegDecoder with a float ring ahead of the reader.
// The read-ahead pool keeps the ring filled. A reader on an ordinary thread decodes in place
// when the ring is short, so offline work gets every byte at once; a real-time reader only
// takes what the ring holds.

#include "sound/internal/avio_adapter.h"
#include "sound/internal/channel.h"
#include "sound/internal/ffmpeg_decoder.h"
#include "sound/internal/float_ring.h"
#include "sound/internal/read_ahead_pool.h"

#include <memory>
#include <optional>

namespace kestrova::sound::internal {

class TDecoderChannel : public TChannel, public IReadAhead {
public:
    // io is the adapter the decoder reads a system stream through (null for paths).
    TDecoderChannel(std::unique_ptr<TFFmpegDecoder> decoder, std::unique_ptr<TAvioAdapter> io,
                    uint32_t flags, std::string filename, double ringSeconds);
    ~TDecoderChannel() override;

    TChannelInfo Info() const override;
    int32_t GetAvailable(int32_t& bytes) override;
    int32_t GetLength(int64_t& frames) const override;
    int32_t SetPosition(int64_t frame) override;
    int32_t JumpInline(int64_t frame) override;
    uint32_t IsActive() const override;
    int32_t GetTags(uint32_t type, std::vector<std::string>& lines) override;
    void FillAhead() override;
    void Prefill(int64_t frames) override;
    void DeferReadAhead() override;
    bool ResumeReadAhead() override;
    uint64_t BufferedBytes() const override { return m_ring.Available() * sizeof(float); }
    // Waits out a fill that is running and lets no other start: the stream a user's procedures
    // read may be gone as soon as its handle is freed.
    void Stop() override;

    // Where the raw tags are read from: the path, or the procedures of a system stream.
    void SetTagSource(const TFileProcs* procs, void* user);

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;
    // Decoder side, under m_decodeLock: moves decoded samples into the ring until wanted more are
    // there or it is full; false once the source has ended.
    bool Produce(size_t wanted);
    bool SourceEnded() const { return m_sourceEnded.load(std::memory_order_acquire); }
    // Samples the decoder has put into the ring since the channel was made.
    uint64_t Produced() const { return m_produced.load(std::memory_order_acquire); }
    bool RingEmpty() const { return m_ring.Available() == 0; }
    size_t RingAvailable() const { return m_ring.Available(); }
    size_t RingCapacity() const { return m_ring.Capacity(); }
    // Closes the decoder, then what it reads through; for destructors of derived channels whose
    // members the source still uses.
    void CloseSource();

    std::mutex m_decodeLock; // the decoder, the carry and the producer side of the ring
    std::unique_ptr<TFFmpegDecoder> m_decoder;
    bool m_decodeInPlace = true;
    bool m_stopped = false; // under m_decodeLock: the source is read no more

private:
    std::unique_ptr<TAvioAdapter> m_io;
    TFloatRing m_ring;
    std::vector<float> m_carry; // decoded, not yet in the ring
    size_t m_carryOffset = 0;
    std::atomic<bool> m_sourceEnded{false};
    std::atomic<bool> m_deferred{false}; // set under m_decodeLock, cleared by any thread
    std::atomic<uint64_t> m_produced{0};
    const std::string m_filename;
    const int64_t m_length;
    const uint32_t m_origRes;
    std::optional<TFileProcs> m_tagProcs;
    void* m_tagUser = nullptr;
};

} // namespace kestrova::sound::internal
