/*
 * Serves TagLib's reads from a position the stream keeps itself: seek only moves that number, and
 * readBlock passes it to the procedures before it reads.
 */
#include "sound/internal/procs_tag_stream.h"

#include <algorithm>

namespace kestrova::sound::internal {

TagLib::ByteVector TProcsTagStream::readBlock(unsigned long length) {
    const long size = this->length();
    // At position 90 of 100, a request for 64 bytes becomes 10. Past the end the difference is
    // negative and must become 0 before the unsigned cast.
    length = std::min<unsigned long>(length, static_cast<unsigned long>(std::max(0L, size - m_position)));
    TagLib::ByteVector data(static_cast<unsigned int>(length), 0);
    if (length == 0 || !m_procs.seek(static_cast<uint64_t>(m_position), m_user)) return TagLib::ByteVector();
    const int32_t n = m_procs.read(data.data(), static_cast<uint32_t>(length), m_user);
    if (n <= 0) return TagLib::ByteVector();
    data.resize(static_cast<unsigned int>(n));
    m_position += n;
    return data;
}

void TProcsTagStream::seek(long offset, Position p) {
    switch (p) {
    case Beginning: m_position = offset; break;
    case Current: m_position += offset; break;
    case End: m_position = length() + offset; break;
    }
    m_position = std::max(0L, m_position);
}

} // namespace kestrova::sound::internal
