/*
 * Gives a holder its own read position over a stream that others may use too. Seek only changes
 * m_position; Read then applies it to the underlying stream, taking this object's lock first and
 * the underlying one second.
 */
#include "core/files/shared_stream.h"

#include "core/realtime_mark.h"

#include <algorithm>
#include <cstdint>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSharedStream)

namespace {

int64_t SaturatedAdd(int64_t a, int64_t b) {
    int64_t sum;
    // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

TSharedStream::TSharedStream(const TInstanceRef& iInstance, TRef<IStream> iStream)
    : TMutexInstanceObject(iInstance), m_stream(std::move(iStream)) {}

int64_t TSharedStream::Seek(int64_t offset, TSeekOrigin origin) {
    TWriteLock lock(Mutex());
    int64_t target;
    switch (origin) {
    case TSeekOrigin::soBeginning: target = offset; break;
    case TSeekOrigin::soCurrent: target = SaturatedAdd(m_position, offset); break;
    case TSeekOrigin::soEnd: target = SaturatedAdd(m_stream->GetSize(), offset); break;
    default: return m_position;
    }
    // With size 1000, soEnd and -200 give 800; soCurrent and 500 from there give 1300, cut to
    // 1000.
    m_position = std::clamp<int64_t>(target, 0, m_stream->GetSize());
    return m_position;
}

int32_t TSharedStream::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    TWriteLock lock(Mutex());
    m_stream->Lock();
    int32_t got;
    try {
        m_stream->Seek(m_position, TSeekOrigin::soBeginning);
        got = m_stream->Read(buffer, count);
    } catch (...) {
        // A failed read must free the stream for its other users; m_position stays unchanged.
        m_stream->Unlock();
        throw;
    }
    m_stream->Unlock();
    m_position += got;
    return got;
}

} // namespace kestrova
