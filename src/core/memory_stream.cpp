#include "core/memory_stream.h"

#include "core/realtime_mark.h"

#include "core/exceptions.h"
#include "core/translate.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    std::lock_guard guard(m_lock);
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? m_position
                                                      : static_cast<int64_t>(m_data.size());
    int64_t target = base + offset;
    if (target < 0) throw EInOutError(_("Stream seek before its start"));
    m_position = target;
    return m_position;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    std::lock_guard guard(m_lock);
    auto size = static_cast<int64_t>(m_data.size());
    if (count <= 0 || m_position >= size) return 0;
    auto n = static_cast<int32_t>(std::min<int64_t>(count, size - m_position));
    std::memcpy(buffer, m_data.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::GetSize() {
    std::lock_guard guard(m_lock);
    return static_cast<int64_t>(m_data.size());
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    std::lock_guard guard(m_lock);
    if (count <= 0) return 0;
    auto end = static_cast<size_t>(m_position) + static_cast<size_t>(count);
    if (end > m_data.size()) m_data.resize(end); // a position past the end leaves zero bytes
    std::memcpy(m_data.data() + m_position, buffer, static_cast<size_t>(count));
    m_position = static_cast<int64_t>(end);
    return count;
}

int32_t TMemoryStream::Append(const void* buffer, int32_t count) {
    std::lock_guard guard(m_lock);
    m_position = static_cast<int64_t>(m_data.size());
    return Write(buffer, count);
}

void TMemoryStream::CopyFrom(const TRef<IStream>& source) {
    if (!source) return;
    std::lock_guard guard(m_lock);
    source->Lock();
    try {
        source->Seek(0, TSeekOrigin::soBeginning);
        char buffer[65536];
        for (int32_t n; (n = source->Read(buffer, sizeof buffer)) > 0;) Write(buffer, n);
    } catch (...) {
        source->Unlock();
        throw;
    }
    source->Unlock();
}

void TMemoryStream::Clear() {
    std::lock_guard guard(m_lock);
    m_data.clear();
    m_position = 0;
}

std::string TMemoryStream::Bytes() {
    std::lock_guard guard(m_lock);
    return m_data;
}

} // namespace kestrova
