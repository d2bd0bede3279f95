/*
 * Forwards stream calls to a block of bytes in memory, each under a recursive lock. All callers
 * share one position, so a Seek and the Read or Write that relies on it must be held together with
 * Lock and Unlock.
 */
#include "core/memory_stream.h"

#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    std::lock_guard guard(m_lock);
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? m_bytes.Seek(0, TSeekOrigin::soCurrent)
                                                            : m_bytes.GetSize();
    // Checked before anything moves: with 10 bytes, offset -4 from the end gives 6, while -11
    // gives -1 and throws.
    if (base + offset < 0) throw EInOutError(_("Stream seek before its start"));
    return m_bytes.Seek(base + offset, TSeekOrigin::soBeginning);
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    std::lock_guard guard(m_lock);
    return m_bytes.Read(buffer, count);
}

int64_t TMemoryStream::GetSize() {
    std::lock_guard guard(m_lock);
    return m_bytes.GetSize();
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    std::lock_guard guard(m_lock);
    return m_bytes.Write(buffer, count); // a position past the end leaves zero bytes
}

int32_t TMemoryStream::Append(const void* buffer, int32_t count) {
    std::lock_guard guard(m_lock);
    // This moves the shared position, which is not put back.
    m_bytes.Seek(0, TSeekOrigin::soEnd);
    return m_bytes.Write(buffer, count);
}

void TMemoryStream::CopyFrom(const TRef<IStream>& source) {
    if (!source) return;
    std::lock_guard guard(m_lock);
    // Held for the whole copy so that others who lock the source cannot move its position between
    // reads.
    source->Lock();
    try {
        source->Seek(0, TSeekOrigin::soBeginning);
        char buffer[65536];
        // Write takes m_lock again, which works only because the mutex is recursive.
        for (int32_t n; (n = source->Read(buffer, sizeof buffer)) > 0;) Write(buffer, n);
    } catch (...) {
        source->Unlock();
        throw;
    }
    source->Unlock();
}

void TMemoryStream::Clear() {
    std::lock_guard guard(m_lock);
    m_bytes = TBytesStream();
}

std::string TMemoryStream::Bytes() {
    std::lock_guard guard(m_lock);
    return m_bytes.Bytes();
}

} // namespace kestrova
