/*
 * Lets FFmpeg read and seek through caller-supplied file procedures. FFmpeg fills its buffer
 * through two static callbacks, which get the adapter back from the opaque pointer. Both share one
 * byte position and a flag telling whether the underlying stream still stands there.
 */
#include "sound/internal/avio_adapter.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <new>

namespace kestrova::sound::internal {

namespace {
constexpr int kBufferSize = 64 * 1024;
}

TAvioAdapter::TAvioAdapter(const TFileProcs& procs, void* user) : m_procs(procs), m_user(user) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) throw std::bad_alloc();
    m_context = avio_alloc_context(buffer, kBufferSize, 0, this, &TAvioAdapter::Read, nullptr,
                                   &TAvioAdapter::Seek);
    if (!m_context) {
        av_free(buffer);
        throw std::bad_alloc();
    }
}

TAvioAdapter::~TAvioAdapter() {
    // Without a read procedure the context was opened by FFmpeg itself, so FFmpeg also has to
    // close the protocol behind it.
    if (!m_procs.read) {
        avio_closep(&m_context);
        return;
    }
    // FFmpeg may have replaced the buffer since construction, so the context's present one is
    // freed; avio_context_free leaves it alone.
    if (m_context) av_freep(&m_context->buffer);
    avio_context_free(&m_context);
}

int TAvioAdapter::Read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<TAvioAdapter*>(opaque);
    if (!self->m_positionKnown) {
        if (!self->m_procs.seek(static_cast<uint64_t>(self->m_position), self->m_user)) return AVERROR(EIO);
        self->m_positionKnown = true;
    }
    const int32_t n = self->m_procs.read(buffer, static_cast<uint32_t>(size), self->m_user);
    if (n < 0) return AVERROR(EIO);
    // FFmpeg expects an explicit end code, not a count of 0.
    if (n == 0) return AVERROR_EOF;
    self->m_position += n;
    return n;
}

int64_t TAvioAdapter::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TAvioAdapter*>(opaque);
    const auto length = static_cast<int64_t>(self->m_procs.length(self->m_user));
    int64_t target;
    // AVSEEK_FORCE is only a modifier bit, and AVSEEK_SIZE asks for the length without moving.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return length;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = self->m_position + offset; break;
    case SEEK_END: target = length + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    if (!self->m_procs.seek(static_cast<uint64_t>(target), self->m_user)) {
        self->m_positionKnown = false;
        return AVERROR(EIO);
    }
    self->m_position = target;
    self->m_positionKnown = true;
    return target;
}

} // namespace kestrova::sound::internal
