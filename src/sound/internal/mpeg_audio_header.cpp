/*
 * Works out an MPEG file's exact sample count from its headers, without decoding. The path runs
 * past a leading ID3v2 tag to the first frame sync within the next 8192 bytes, then into the Xing
 * or Info header that frame may hold. A file without a tag is no failure: the search then starts
 * at byte 0. All steps share one AVIOContext, so its position is saved before the first seek and
 * restored after the last read.
 */
#include "sound/internal/mpeg_audio_header.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <cstring>
#include <vector>

namespace kestrova::sound::internal {

namespace {

constexpr int kSearchBytes = 8192;

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Bytes of an ID3v2 tag at the start (0 when there is none).
int64_t Id3v2Size(AVIOContext* io) {
    uint8_t h[10];
    if (avio_seek(io, 0, SEEK_SET) < 0 || avio_read(io, h, 10) != 10) return 0;
    if (std::memcmp(h, "ID3", 3) != 0) return 0;
    // The size holds seven bits per byte, with the top bit dropped: bytes 00 00 02 01 give 2 * 128
    // + 1 = 257.
    const int64_t size = (int64_t{h[6] & 0x7F} << 21) | (int64_t{h[7] & 0x7F} << 14) |
                         (int64_t{h[8] & 0x7F} << 7) | (h[9] & 0x7F);
    // The stored size leaves out the ten header bytes and the optional ten-byte footer, which flag
    // 0x10 announces.
    return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

int64_t ParseFrame(const uint8_t* f, size_t available) {
    const int version = (f[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (f[1] >> 1) & 3;   // 1: layer III, 2: layer II, 3: layer I
    if (version == 1 || layer == 0 || (f[2] >> 4) == 15 || ((f[2] >> 2) & 3) == 3) return -1;
    const bool mono = (f[3] >> 6) == 3;
    const bool mpeg1 = version == 3;
    const int64_t samplesPerFrame = layer == 3 ? 384 : (layer == 2 || mpeg1) ? 1152 : 576;
    // The header follows the 4 frame header bytes and the side information, whose size depends on
    // version and channel mode: MPEG-1 stereo gives 4 + 32 = 36.
    size_t offset = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (offset + 8 > available) return -1;
    const uint8_t* tag = f + offset;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return -1;
    const uint32_t flags = BigEndian32(tag + 4);
    if (!(flags & 1)) return -1;
    size_t at = 8;
    const int64_t frames = BigEndian32(tag + at);
    at += 4;
    // The optional fields have fixed sizes but are present only when flagged. With all of them, at
    // ends at 8 + 4 + 4 + 100 + 4 = 120, where the encoder's tag begins.
    if (flags & 2) at += 4;
    if (flags & 4) at += 100;
    if (flags & 8) at += 4;
    int64_t delay = 0, padding = 0;
    const uint8_t* lame = tag + at;
    if (offset + at + 24 <= available &&
        (std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 ||
         std::memcmp(lame, "Lavc", 4) == 0)) {
        // Delay and padding share three bytes, twelve bits each: 24 05 00 (hex) gives a delay of
        // 0x240 = 576 and a padding of 0x500 = 1280.
        const uint32_t v = (uint32_t{lame[21]} << 16) | (uint32_t{lame[22]} << 8) | lame[23];
        delay = v >> 12;
        padding = v & 0xFFF;
    }
    return frames * samplesPerFrame - delay - padding;
}

} // namespace

int64_t ReadXingSampleCount(AVIOContext* io) {
    const int64_t saved = avio_tell(io);
    int64_t result = -1;
    const int64_t start = Id3v2Size(io);
    std::vector<uint8_t> data(kSearchBytes);
    if (avio_seek(io, start, SEEK_SET) >= 0) {
        const int n = avio_read(io, data.data(), kSearchBytes);
        // Four bytes must remain, because ParseFrame reads the whole frame header before it checks
        // the available size.
        for (int i = 0; n > 0 && i + 4 <= n; ++i) {
            if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
                result = ParseFrame(&data[i], static_cast<size_t>(n - i));
                break; // only the first frame may carry the header
            }
        }
    }
    avio_seek(io, saved, SEEK_SET);
    return result;
}

} // namespace kestrova::sound::internal
