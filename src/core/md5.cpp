/*
 * Hashes bytes with MD5 in increments: input collects in a 64-byte buffer, each full block is
 * folded into four 32-bit state words, and the end adds padding and the bit count before the state
 * is read out as the digest. The buffer, string and stream functions run the same sequence of
 * MD5Init, MD5Update and MD5Final on a local context. A finished context holds only zeros, so it
 * needs MD5Init again before its next use.
 */
#include "core/md5.h"

#include <cstring>

namespace kestrova {

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr size_t kStreamBlock = 4096;

// n must stay within 1 to 31, since a 32-bit shift by 32 is undefined; kShifts holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Transform(std::array<uint32_t, 4>& state, const uint8_t* block) {
    uint32_t x[16];
    // Words are built byte by byte, low byte first, so neither the machine's byte order nor the
    // alignment of block matters.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // g picks the message word, in a different order each round: i = 17 gives (85 + 1) % 16 =
        // 6, i = 32 gives 101 % 16 = 5.
        if (i < 16) f = (b & c) | (~b & d), g = i;
        else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else f = c ^ (b | ~d), g = (7 * i) % 16;
        uint32_t next = b + RotateLeft(a + f + kSines[i] + x[g], kShifts[i]);
        a = d, d = c, c = b, b = next;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

// Restores the stream's position when the hashing ends, by return or by exception.
class TPositionKeeper {
public:
    explicit TPositionKeeper(IStream& stream)
        : m_stream(stream), m_position(stream.Seek(0, TSeekOrigin::soCurrent)) {}
    ~TPositionKeeper() { m_stream.Seek(m_position, TSeekOrigin::soBeginning); }

private:
    IStream& m_stream;
    int64_t m_position;
};

} // namespace

void MD5Init(TMD5Context& context) {
    context = TMD5Context{};
    context.State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
}

void MD5Update(TMD5Context& context, const void* data, size_t count) {
    auto input = static_cast<const uint8_t*>(data);
    // Bits to bytes, then the place within the block: after 70 bytes Count[0] is 560, 560 >> 3 is
    // 70, and index is 6.
    size_t index = (context.Count[0] >> 3) & 0x3F;
    // Adding in 64 bits carries from the low word into the high one.
    uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + uint64_t(count) * 8;
    context.Count[0] = static_cast<uint32_t>(bits);
    context.Count[1] = static_cast<uint32_t>(bits >> 32);
    size_t room = 64 - index;
    size_t i = 0;
    if (count >= room) {
        std::memcpy(&context.Buffer[index], input, room);
        Transform(context.State, context.Buffer.data());
        // Only whole blocks are hashed straight from the input. With index 6 and count 200, room
        // is 58, blocks start at 58 and 122, and the last 14 bytes go to the buffer.
        for (i = room; i + 63 < count; i += 64) Transform(context.State, input + i);
        index = 0;
    }
    // When no block was completed, i is still 0 and the input joins what the buffer holds. A count
    // of 0 copies nothing.
    if (count > i) std::memcpy(&context.Buffer[index], input + i, count - i);
}

void MD5Final(TMD5Digest& oDigest, TMD5Context& context) {
    uint8_t length[8];
    // The length is saved before the padding, because MD5Update counts the padding bytes too.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(context.Count[i / 4] >> ((i % 4) * 8));
    size_t index = (context.Count[0] >> 3) & 0x3F;
    static constexpr uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length. Index 55 takes 1 byte, 56 takes 64 and
    // 60 takes 60, so kPadding is never overrun.
    MD5Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
    MD5Update(context, length, 8);
    for (int i = 0; i < 16; ++i) oDigest[i] = static_cast<uint8_t>(context.State[i / 4] >> ((i % 4) * 8));
    context = TMD5Context{};
}

TMD5Digest MD5DigestOfBuffer(const void* data, size_t count) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, data, count);
    TMD5Digest digest;
    MD5Final(digest, context);
    return digest;
}

TMD5Digest MD5DigestOfString(std::string_view text) { return MD5DigestOfBuffer(text.data(), text.size()); }

TMD5Digest MD5DigestOfStream(IStream& stream) {
    // Must come before the Seek below, or the position saved would be 0.
    TPositionKeeper keeper(stream);
    int64_t size = stream.GetSize();
    stream.Seek(0, TSeekOrigin::soBeginning);
    TMD5Context context;
    MD5Init(context);
    uint8_t buffer[kStreamBlock];
    // A read that brings nothing ends the loop even if the reported size was not reached.
    for (int64_t done = 0; done < size;) {
        int32_t read = stream.Read(buffer, static_cast<int32_t>(kStreamBlock));
        if (read <= 0) break;
        MD5Update(context, buffer, static_cast<size_t>(read));
        done += read;
    }
    TMD5Digest digest;
    MD5Final(digest, context);
    return digest;
}

std::string MD5DigestToHex(const TMD5Digest& digest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (uint8_t b : digest) {
        // High half first: 0x3F becomes "3F".
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

} // namespace kestrova
