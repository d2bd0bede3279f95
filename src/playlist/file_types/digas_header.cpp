/*
 * Extracts the marker list from a DigAS header by following positions stored in the file: the
 * version block leads to the cue block, and that one to the list. A file of another kind or
 * version, or one without cue data, gives an empty result, while a position or count leading past
 * the end raises. TReader makes that check for each read, so the parsing code itself does no
 * bounds checks.
 */
#include "playlist/file_types/digas_header.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <cstring>
#include <fstream>

namespace kestrova {

namespace {

constexpr size_t kFirstPartSize = 36;
constexpr size_t kVersionBlockSize = 48;
constexpr size_t kCueBlockSize = 66;
constexpr size_t kMarkerRecordSize = 44;
constexpr const char* kVersion = "Digas Ver  1.00";

class TReader {
public:
    explicit TReader(const std::string& name) : m_name(name), m_in(name, std::ios::binary) {
        if (!m_in)
            throw EInOutError(Format(_("Cannot open file \"%s\"."), name.c_str()));
        m_in.seekg(0, std::ios::end);
        m_size = static_cast<uint64_t>(m_in.tellg());
        m_in.seekg(0);
    }
    // count bytes at position, or the error naming the file when they lie beyond its end.
    std::string Read(uint64_t position, uint64_t count) {
        // Subtracting after the first test avoids the overflow that position + count could have.
        // With size 100 and position 90, a count of 20 exceeds the 10 bytes left and raises.
        if (position > m_size || count > m_size - position)
            throw EInOutError(Format(_("Invalid DigAS header in \"%s\": data beyond the end of the file."),
                                     m_name.c_str()));
        std::string bytes(count, '\0');
        m_in.seekg(static_cast<std::streamoff>(position));
        m_in.read(bytes.data(), static_cast<std::streamsize>(count));
        if (static_cast<uint64_t>(m_in.gcount()) != count)
            throw EInOutError(Format(_("Cannot read file \"%s\"."), m_name.c_str()));
        return bytes;
    }
    uint64_t Size() const { return m_size; }

private:
    std::string m_name;
    std::ifstream m_in;
    uint64_t m_size = 0;
};

uint32_t Little(const std::string& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    // Runs from the last byte down, so the bytes 34 12 (hex) give 0x1234. The result holds at most
    // four bytes.
    for (size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

std::vector<TDigasMarker> ReadDigasMarkers(const std::string& iFilename) {
    TReader reader(iFilename);
    std::vector<TDigasMarker> markers;
    if (reader.Size() < kFirstPartSize || reader.Read(0, 8) != "MusiFile")
        return markers;
    const std::string block = reader.Read(kFirstPartSize, kVersionBlockSize);
    // c_str() cuts the block at its first zero byte, leaving only the version text to compare.
    if (std::string(block.c_str()) != kVersion)
        return markers;
    // Offsets are written as counted from the start of the file; the block begins at 36, so 52 is
    // its byte 16.
    const uint32_t flags = Little(block, 52 - kFirstPartSize, 2);
    if ((flags & 1) == 0)
        return markers;
    const uint32_t cueBlockAt = Little(block, 54 - kFirstPartSize, 4);
    const std::string cueBlock = reader.Read(cueBlockAt, kCueBlockSize);
    if (Little(cueBlock, 0, 2) != 0)
        return markers;
    uint64_t at = Little(cueBlock, 58, 4);
    const uint32_t countA = Little(reader.Read(at, 2), 0, 2);
    // Skips the first list and the fixed fields after it: with countA = 3 that is 2 + 6 + 528 =
    // 536 bytes. The 64-bit sum cannot wrap.
    at += 2 + 2 * uint64_t{countA} + 260 + 260 + 2 + 4 + 2;
    const uint32_t count = Little(reader.Read(at, 2), 0, 2);
    at += 2;
    // Fetched in one read, so a count too large for the file raises before any marker is stored.
    const std::string records = reader.Read(at, kMarkerRecordSize * count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = i * kMarkerRecordSize;
        markers.push_back({static_cast<int32_t>(Little(records, record, 4)),
                           static_cast<uint16_t>(Little(records, record + 6, 2))});
    }
    return markers;
}

} // namespace kestrova
