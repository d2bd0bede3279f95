/*
 * Passes each stream call on to a TByteStream while holding one mutex. A caller may already hold
 * that mutex through Lock, as TSharedStream::Read does around its seek and read, so it must admit
 * the same thread again.
 */
#include "core/files/kestrova_stream_adapter.h"

#include "core/realtime_mark.h"

#include <vector>

namespace kestrova {

TKestrovaStreamAdapter::TKestrovaStreamAdapter(TByteStream* stream, bool owns)
    : m_stream(stream), m_owns(owns), m_mutex(NewMutex()) {}

TKestrovaStreamAdapter::TKestrovaStreamAdapter(std::unique_ptr<TByteStream> stream)
    : TKestrovaStreamAdapter(stream.release(), true) {}

TKestrovaStreamAdapter::~TKestrovaStreamAdapter() {
    if (m_owns) delete m_stream;
}

int64_t TKestrovaStreamAdapter::Seek(int64_t offset, TSeekOrigin origin) {
    TWriteLock lock(m_mutex);
    return m_stream->Seek(offset, origin);
}

int32_t TKestrovaStreamAdapter::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    TWriteLock lock(m_mutex);
    return m_stream->Read(buffer, count);
}

int64_t TKestrovaStreamAdapter::GetSize() {
    TWriteLock lock(m_mutex);
    return m_stream->GetSize();
}

int32_t TKestrovaStreamAdapter::Write(const void* buffer, int32_t count) {
    TWriteLock lock(m_mutex);
    return m_stream->Write(buffer, count);
}

int32_t TKestrovaStreamAdapter::Append(const void* buffer, int32_t count) {
    TWriteLock lock(m_mutex);
    // Seek and write share one lock, so no other call can move the position between them.
    m_stream->Seek(0, TSeekOrigin::soEnd);
    return m_stream->Write(buffer, count);
}

void TKestrovaStreamAdapter::CopyFrom(const TRef<IStream>& source) {
    std::vector<char> block(kCopyBlockSize);
    int32_t got;
    // 70000 bytes arrive as 32768, 32768 and 4464, which ends the loop; 65536 bytes need a third,
    // empty read. The lock is taken anew for each Write.
    do {
        got = source->Read(block.data(), kCopyBlockSize);
        if (got > 0) Write(block.data(), got);
    } while (got == kCopyBlockSize);
}

TMemoryStreamAdapter::TMemoryStreamAdapter() : TKestrovaStreamAdapter(std::make_unique<TBytesStream>()) {}

std::string TMemoryStreamAdapter::Bytes() {
    Lock();
    // The cast holds because the constructor always creates a TBytesStream.
    std::string bytes = static_cast<TBytesStream*>(Stream())->Bytes();
    Unlock();
    return bytes;
}

} // namespace kestrova
