#pragma once
// MD5 (RFC 1321), with which the program fingerprints content: the hash of a list item's XML,
// the hash of inline data. Digests are printed as 32 upper-case hexadecimal digits.

#include "core/contracts/stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

struct TMD5Context {
    std::array<uint32_t, 4> State{};
    std::array<uint32_t, 2> Count{}; // bits hashed, low word first
    std::array<uint8_t, 64> Buffer{};
};

using TMD5Digest = std::array<uint8_t, 16>;

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, size_t count);
// The digest; the context is wiped afterwards.
void MD5Final(TMD5Digest& oDigest, TMD5Context& context);

TMD5Digest MD5DigestOfBuffer(const void* data, size_t count);
TMD5Digest MD5DigestOfString(std::string_view text);
// The whole stream from position 0; its position is restored afterwards, also after an error.
TMD5Digest MD5DigestOfStream(IStream& stream);
std::string MD5DigestToHex(const TMD5Digest& digest);

} // namespace kestrova
