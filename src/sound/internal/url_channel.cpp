#include "sound/internal/url_channel.h"

#include "core/clock.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace kestrova::sound::internal {

namespace {
constexpr int kFullRingWaitMs = 10;
}

int TNetInterrupt::Check(void* self) {
    auto* interrupt = static_cast<TNetInterrupt*>(self);
    if (interrupt->aborted.load()) return 1;
    const int64_t deadline = interrupt->deadline.load();
    return deadline != 0 && TickCount64() > deadline ? 1 : 0;
}

TUrlChannel::TUrlChannel(std::unique_ptr<TFFmpegDecoder> decoder, std::unique_ptr<TAvioAdapter> io, uint32_t flags,
                         std::string url, std::shared_ptr<TNetInterrupt> interrupt, uint32_t bufferMs,
                         uint32_t prebufferPercent)
    : TDecoderChannel(std::move(decoder), std::move(io), flags, std::move(url), bufferMs / 1000.0),
      m_interrupt(std::move(interrupt)), m_prebufferSamples(RingCapacity() * prebufferPercent / 100) {
    m_decodeInPlace = false; // a network read may block for as long as the server pauses
}

TUrlChannel::~TUrlChannel() {
    Stop();
    CloseSource(); // while the interrupt callback it knows still exists
}

void TUrlChannel::Start() {
    m_thread = std::make_unique<TSimpleThread>("SoundNetStream", [this](TSimpleThread& t) { Download(t); });
}

void TUrlChannel::Stop() {
    m_interrupt->aborted.store(true);
    m_thread.reset(); // terminates and waits; the interrupt ends a blocking read
    m_downloadOver.store(true);
}

uint32_t TUrlChannel::IsActive() const {
    if (SourceEnded() && RingEmpty() && m_downloadOver.load()) return ACTIVE_STOPPED;
    return m_stalled.load() ? ACTIVE_STALLED : ACTIVE_PLAYING;
}

int32_t TUrlChannel::GetTags(uint32_t type, std::vector<std::string>& lines) {
    if (type != TAG_META) return ERROR_NOTAVAIL;
    std::lock_guard guard(m_metaLock);
    if (m_meta.empty()) return ERROR_NOTAVAIL;
    lines = {m_meta};
    return 0;
}

int64_t TUrlChannel::ReadFrames(float* out, int64_t frames) {
    const int64_t n = TDecoderChannel::ReadFrames(out, frames);
    // The data may run out while the download thread is still on its way to telling the end
    // of the download: the end of the data waits for it, so handlers see the two in order.
    if (n < 0 && !m_downloadOver.load()) return 0;
    // Filling the buffer for the first time is no stall.
    if (n >= 0 && n < frames && RingEmpty() && !SourceEnded() && m_prebuffered.load() && !m_stalled.load()) {
        // The reader holds its lock, and may be an output thread: a worker tells the handlers.
        // Pending is set first, so the download thread cannot resume before the stall is told.
        m_stallPending.store(true);
        m_producedAtStall.store(Produced());
        m_stalled.store(true);
        TReadAheadPool::Instance().Request(*this);
    }
    return n;
}

void TUrlChannel::FillAhead() {
    std::lock_guard ordered(m_stallLock);
    if (m_stallPending.exchange(false)) RaiseEvent(TChannelEvent::ceStall, 0);
}

bool TUrlChannel::TakeMetadata() {
    uint8_t* value = nullptr;
    AVIOContext* io = m_decoder->Format()->pb;
    if (!io || av_opt_get(io, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value) return false;
    std::string block(reinterpret_cast<const char*>(value));
    av_free(value);
    std::lock_guard guard(m_metaLock);
    if (block.empty() || block == m_meta) return false;
    m_meta = std::move(block);
    return true;
}

void TUrlChannel::Download(TSimpleThread& thread) {
    bool more = true;
    while (more && !thread.Terminated()) {
        if (RingCapacity() - RingAvailable() < RingCapacity() / 8) {
            thread.Sleep(kFullRingWaitMs); // the reader is behind; the server waits on TCP meanwhile
            continue;
        }
        bool newMetadata;
        {
            std::lock_guard decoding(m_decodeLock);
            more = Produce(1); // one decoded frame, so metadata is looked at as it arrives
            newMetadata = TakeMetadata();
        }
        if (newMetadata) RaiseEvent(TChannelEvent::ceMeta, 0);
        if (!m_prebuffered.load() && (Produced() >= m_prebufferSamples || SourceEnded())) m_prebuffered.store(true);
        std::lock_guard ordered(m_stallLock); // a resume never overtakes its stall
        // Resumed once the prebuffer has arrived again (the reader may take it meanwhile).
        if (m_stalled.load() && !m_stallPending.load() &&
            (Produced() - m_producedAtStall.load() >= m_prebufferSamples || SourceEnded())) {
            m_stalled.store(false);
            RaiseEvent(TChannelEvent::ceStall, 1);
        }
    }
    if (!more && !thread.Terminated()) RaiseEvent(TChannelEvent::ceDownload, 0);
    m_downloadOver.store(true);
}

} // namespace kestrova::sound::internal
