#include "core/guid.h"

#include <cstdio>
#include <random>
#include <sys/random.h>

namespace kestrova {

bool TGUID::TryParse(std::string_view text, TGUID& out) {
    TGUID g;
    if (!detail::ParseGUID(text, g)) return false;
    out = g;
    return true;
}

std::string TGUID::ToString() const {
    char buf[40];
    const auto& b = bytes;
    std::snprintf(buf, sizeof buf,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return buf;
}

bool TGUID::IsNull() const {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

std::string CreateGUIDString() {
    TGUID g;
    if (getrandom(g.bytes.data(), g.bytes.size(), 0) != static_cast<ssize_t>(g.bytes.size())) {
        std::random_device device;
        for (auto& b : g.bytes) b = static_cast<uint8_t>(device());
    }
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40); // version 4
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return g.ToString();
}

size_t TGUIDHash::operator()(const TGUID& g) const noexcept {
    size_t h = 1469598103934665603ull;
    for (auto b : g.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

} // namespace kestrova
