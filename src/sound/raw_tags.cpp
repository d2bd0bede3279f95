/*
 * Turns a file's embedded tag block into name=value text lines, reading either a path or the
 * caller's file procedures through the same TagLib stream interface. Both public entry points end
 * in one dispatcher, which clears the output, picks a reader from the pair of tag type and stream
 * kind, and empties the output again if that reader fails. Native FLAC blocks are walked by hand,
 * Ogg packets are fetched through TagLib, and both share one Vorbis comment parser; MP4 and RIFF
 * go through TagLib's parsed tags.
 */
#include "sound/raw_tags.h"

#include "core/format.h"
#include "sound/internal/procs_tag_stream.h"
#include "sound/stream_kind.h"

#include <taglib/mp4file.h>
#include <taglib/oggflacfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <map>

namespace kestrova::sound {

namespace {

constexpr unsigned kVorbisCommentBlock = 4; // FLAC metadata block type
// Bounds the packet walk in ReadOggComments, which tries packets 1 to 63, for a stream that never
// flags its last metadata block.
constexpr unsigned kMaxOggFlacPackets = 64;

// The caller must have checked that four bytes exist from at. The bytes are read as unsigned
// because ByteVector holds char, which would sign-extend 0x80 and above where char is signed.
// Bytes 0B 01 00 00 give 11 + 256 = 267.
uint32_t LittleEndian32(const TagLib::ByteVector& data, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + at;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A Vorbis comment block from offset: the vendor text, a count, then that many "NAME=value".
bool ParseVorbisComments(const TagLib::ByteVector& block, size_t offset, std::vector<std::string>& lines) {
    const size_t size = block.size();
    if (offset + 4 > size) return false;
    // Skips the vendor length and its text: with a 2-byte vendor at offset 0, the count is read at
    // 6. An oversized length lands past the end and is caught by the next check.
    offset += 4 + size_t{LittleEndian32(block, offset)};
    if (offset + 4 > size) return false;
    uint32_t count = LittleEndian32(block, offset);
    offset += 4;
    // A count larger than the block can hold ends quietly once fewer than four bytes remain, and
    // the lines read so far stand.
    for (; count > 0 && offset + 4 <= size; --count) {
        const size_t length = LittleEndian32(block, offset);
        offset += 4;
        // The loop condition keeps offset within size, so the subtraction cannot wrap. Lines
        // already added are dropped by ReadFrom when this fails.
        if (length > size - offset) return false;
        lines.emplace_back(block.data() + offset, length);
        offset += length;
    }
    return true;
}

bool ReadFlacComments(TagLib::IOStream& stream, std::vector<std::string>& lines) {
    stream.seek(0);
    long start = 0;
    const TagLib::ByteVector id3 = stream.readBlock(10);
    // An ID3v2 tag may sit before the FLAC marker. Its size holds 7 bits per byte and leaves out
    // the 10-byte header: size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the marker is looked
    // for at 267.
    if (id3.size() == 10 && id3.startsWith("ID3"))
        start = 10 + ((id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F));
    stream.seek(start);
    if (stream.readBlock(4) != TagLib::ByteVector("fLaC", 4)) return false;
    while (true) {
        const TagLib::ByteVector header = stream.readBlock(4);
        if (header.size() < 4) return false;
        const unsigned type = static_cast<unsigned char>(header[0]) & 0x7F;
        // The length is 24-bit big-endian after the type byte. Header 84 00 01 02 is a last block
        // of type 4 with 258 bytes.
        const long length = static_cast<long>(header.toUInt(1, 3, true));
        // Tested before the last-block flag, since the comment block may itself be the last one.
        if (type == kVorbisCommentBlock) return ParseVorbisComments(stream.readBlock(static_cast<unsigned long>(length)), 0, lines);
        if (static_cast<unsigned char>(header[0]) & 0x80) return false; // the last block
        stream.seek(length, TagLib::IOStream::Current);
    }
}

bool ReadOggComments(TagLib::IOStream& stream, uint32_t kind, std::vector<std::string>& lines) {
    if (kind == CTYPE_STREAM_FLAC_OGG) {
        TagLib::Ogg::FLAC::File file(&stream, false);
        // Each metadata block is a packet after the first, with the block header in front.
        for (unsigned i = 1; file.isValid() && i < kMaxOggFlacPackets; ++i) {
            const TagLib::ByteVector packet = file.packet(i);
            if (packet.size() < 4) return false;
            if ((static_cast<unsigned char>(packet[0]) & 0x7F) == kVorbisCommentBlock)
                return ParseVorbisComments(packet, 4, lines);
            if (static_cast<unsigned char>(packet[0]) & 0x80) return false;
        }
        return false;
    }
    TagLib::Ogg::Vorbis::File file(&stream, false);
    if (!file.isValid()) return false;
    // Packet 1 is the Vorbis comment header: a type byte of 3 and "vorbis", seven bytes in all,
    // then the block.
    const TagLib::ByteVector packet = file.packet(1);
    return packet.startsWith(TagLib::ByteVector("\x03vorbis", 7)) && ParseVorbisComments(packet, 7, lines);
}

// Some literals are split after \xA9 because a hex escape takes in every hex digit that follows,
// so "\xA9" "ART" would otherwise swallow the A.
const std::map<std::string, std::string>& Mp4Names() {
    static const std::map<std::string, std::string> names{
        {"\xA9nam", "Title"},   {"\xA9" "ART", "Artist"},    {"\xA9" "alb", "Album"},
        {"trkn", "Track"},      {"disk", "Disc"},            {"\xA9" "cmt", "Comment"},
        {"\xA9" "gen", "Genre"}, {"cprt", "Copyright"},      {"\xA9" "day", "Date"},
        {"aART", "AlbumArtist"}, {"\xA9wrt", "Composer"},    {"\xA9too", "Encoder"},
    };
    return names;
}

bool ReadMp4Items(TagLib::IOStream& stream, std::vector<std::string>& lines) {
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || !file.tag()) return false;
    for (const auto& [key, item] : file.tag()->itemMap()) {
        // Latin-1 keeps the 0xA9 prefix a single byte, as in Mp4Names; UTF-8 would make it two and
        // the lookup would miss.
        const std::string atom = key.to8Bit(false); // TagLib keeps atom names in Latin-1
        std::string name;
        if (auto it = Mp4Names().find(atom); it != Mp4Names().end())
            name = it->second;
        else if (atom.rfind("----:", 0) == 0)
            name = atom.substr(atom.rfind(':') + 1); // freeform: "----:com.apple.iTunes:NAME"
        else
            continue;
        // These items hold a number and a total: (3, 12) gives "Track=3/12", while a total of 0
        // gives "Track=3".
        if (atom == "trkn" || atom == "disk") {
            const auto pair = item.toIntPair();
            lines.push_back(name + "=" + (pair.second ? Format("%d/%d", pair.first, pair.second) : Format("%d", pair.first)));
            continue;
        }
        // An item with several values gives one line for each, under the same name.
        for (const TagLib::String& value : item.toStringList()) lines.push_back(name + "=" + value.to8Bit(true));
    }
    return true;
}

bool ReadRiffInfo(TagLib::IOStream& stream, std::vector<std::string>& lines) {
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid() || !file.hasInfoTag()) return false;
    for (const auto& [id, value] : file.InfoTag()->fieldListMap())
        lines.push_back(std::string(id.data(), id.size()) + "=" + value.to8Bit(true));
    return true;
}

// Compares only the high 16 bits, so kinds that differ in the low word are treated alike.
bool IsWavKind(uint32_t kind) { return (kind & 0xFFFF0000u) == CTYPE_STREAM_WAV; }

bool ReadFrom(TagLib::IOStream& stream, uint32_t kind, uint32_t type, std::vector<std::string>& lines) {
    lines.clear();
    bool found = false;
    if (type == TAG_OGG && kind == CTYPE_STREAM_FLAC)
        found = ReadFlacComments(stream, lines);
    else if (type == TAG_OGG && (kind == CTYPE_STREAM_OGG || kind == CTYPE_STREAM_FLAC_OGG))
        found = ReadOggComments(stream, kind, lines);
    else if (type == TAG_MP4 && kind == CTYPE_STREAM_MP4)
        found = ReadMp4Items(stream, lines);
    else if (type == TAG_RIFF_INFO && IsWavKind(kind))
        found = ReadRiffInfo(stream, lines);
    if (!found) lines.clear();
    // A block that was read but held no entries counts as absent.
    return found && !lines.empty();
}

} // namespace

bool ReadRawTags(const std::string& path, uint32_t kind, uint32_t type, std::vector<std::string>& lines) {
    TagLib::FileStream stream(path.c_str(), true);
    // Returns before ReadFrom clears lines, so a file that cannot be opened leaves the caller's
    // contents as they were.
    if (!stream.isOpen()) return false;
    return ReadFrom(stream, kind, type, lines);
}

bool ReadRawTags(const TFileProcs& procs, void* user, uint32_t kind, uint32_t type, std::vector<std::string>& lines) {
    internal::TProcsTagStream stream(procs, user);
    return ReadFrom(stream, kind, type, lines);
}

} // namespace kestrova::sound
