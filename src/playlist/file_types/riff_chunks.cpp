/*
 * Finds the description, originator and display text of a WAV stream by stepping from one
 * top-level chunk header to the next. The stream stays locked for the whole walk, because each
 * read is a seek followed by a read. Damaged or foreign data ends the walk without an error, and
 * the texts found so far are returned. If a chunk kind occurs twice, the later readable one
 * replaces the earlier.
 */
#include "playlist/file_types/riff_chunks.h"

#include "playlist/file_types/base_file_type_handler.h"

#include <cstring>
#include <vector>

namespace kestrova {

namespace {

constexpr size_t kDescriptionSize = 256;
constexpr size_t kOriginatorSize = 32;
constexpr uint32_t kLargestTextChunk = 1 << 20; // texts beyond this are not read

uint32_t LittleEndian32(const unsigned char* p) {
    // Each byte is widened before its shift, so the top byte cannot run into a sign bit. The bytes
    // 10 01 00 00 (hex) give 272.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool ReadAt(IStream& stream, int64_t position, void* buffer, int32_t count) {
    return stream.Seek(position, TSeekOrigin::soBeginning) == position &&
           stream.Read(buffer, count) == count;
}

// The bytes up to the first zero.
std::string ZeroTerminated(const char* data, size_t size) {
    // A field filled to its last byte has no terminator, so the search stops at the field's size.
    return std::string(data, strnlen(data, size));
}

} // namespace

TRiffTexts ReadRiffTexts(const TRef<IStream>& iStream) {
    TRiffTexts result;
    if (!iStream)
        return result;
    IStream& stream = *iStream;
    stream.Lock();
    // Releases the lock on every way out, early returns and exceptions included.
    struct TUnlock {
        IStream& s;
        ~TUnlock() { s.Unlock(); }
    } unlock{stream};
    const int64_t size = stream.GetSize();
    unsigned char header[12];
    if (size < 12 || !ReadAt(stream, 0, header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return result;
    int64_t position = 12;
    while (position + 8 <= size) {
        unsigned char chunk[8];
        if (!ReadAt(stream, position, chunk, 8))
            break;
        const uint32_t length = LittleEndian32(chunk + 4);
        const int64_t data = position + 8;
        // The sum is made in 64 bits, so a length near 4 GB cannot wrap. The size limit also
        // bounds the buffer below and keeps the length within int32_t.
        const bool fits = data + int64_t{length} <= size && length <= kLargestTextChunk;
        if (fits && std::memcmp(chunk, "bext", 4) == 0 &&
            length >= kDescriptionSize + kOriginatorSize) {
            std::vector<char> bytes(kDescriptionSize + kOriginatorSize);
            if (ReadAt(stream, data, bytes.data(), static_cast<int32_t>(bytes.size())))
                result.Bext = TBroadcastExtension{
                    TagText(ZeroTerminated(bytes.data(), kDescriptionSize)),
                    TagText(ZeroTerminated(bytes.data() + kDescriptionSize, kOriginatorSize))};
        } else if (fits && std::memcmp(chunk, "DISP", 4) == 0 && length > 4) {
            std::vector<char> bytes(length);
            if (ReadAt(stream, data, bytes.data(), static_cast<int32_t>(length)))
                result.Display = TagText(ZeroTerminated(bytes.data() + 4, length - 4));
        }
        // A chunk of 5 bytes at position 12 has its data at 20, and the next header is at 20 + 5 +
        // 1 = 26. The position grows by at least 8 each time, so the walk ends.
        position = data + int64_t{length} + (length & 1); // chunks are padded to even sizes
    }
    return result;
}

} // namespace kestrova
