/*
 * Brings the caller's samples into a channel in two ways. The dummy stream takes the caller's
 * buffer chunk by chunk through Accept, the DSPs and Deliver, and the result replaces the input in
 * the same memory. The procedure stream instead calls out from ReadFrames, and m_ended remembers
 * that the procedure has finished.
 */
#include "sound/internal/user_channel.h"

#include "sound/stream_kind.h"

#include <algorithm>

namespace kestrova::sound::internal {

TDummyChannel::TDummyChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags)
    : TChannel(sampleRate, channels, flags, CTYPE_STREAM_DUMMY) {}

int32_t TDummyChannel::GetData(void* buffer, uint32_t length, int32_t& bytes) {
    std::lock_guard guard(m_readLock);
    // Only whole frames are processed: 1003 bytes at 8 bytes per frame make 125 frames, and 1000
    // is reported.
    const uint32_t frames = length / BytesPerFrame();
    auto* block = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, kChunkFrames);
        uint8_t* at = block + static_cast<size_t>(done) * BytesPerFrame();
        Accept(at, n, m_scratch.data());
        RunDSPs(m_scratch.data(), n);
        Deliver(m_scratch.data(), n, at);
        done += n;
    }
    SetPositionFrames(Position() + frames);
    bytes = static_cast<int32_t>(frames * BytesPerFrame());
    return 0;
}

TProcedureChannel::TProcedureChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, STREAMPROC proc,
                                     void* user)
    : TChannel(sampleRate, channels, flags, CTYPE_STREAM_USER), m_proc(proc), m_user(user),
      m_block(static_cast<size_t>(kChunkFrames) * BytesPerFrame()) {}

uint32_t TProcedureChannel::IsActive() const { return m_ended.load() ? ACTIVE_STOPPED : ACTIVE_PLAYING; }

int64_t TProcedureChannel::ReadFrames(float* out, int64_t frames) {
    if (m_ended.load()) return -1;
    // At most kChunkFrames frames may be asked for, as m_block holds no more.
    const uint32_t wanted = static_cast<uint32_t>(frames) * BytesPerFrame();
    const uint32_t result = m_proc(Handle(), m_block.data(), wanted, m_user);
    // The end flag may come with data: those frames are still returned, and the next call gives
    // -1.
    if (result & STREAMPROC_END) m_ended.store(true);
    // The flag is masked off before the count is limited to what was asked for, so a larger answer
    // does not carry Accept past the request.
    const uint32_t got = std::min(result & ~STREAMPROC_END, wanted) / BytesPerFrame();
    Accept(m_block.data(), got, out);
    if (got == 0 && m_ended.load()) return -1;
    return got;
}

} // namespace kestrova::sound::internal
