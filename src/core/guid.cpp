#include "core/guid.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <random>

#include <pthread.h>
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

namespace {

// A playlist of thousands of entries without IDs asks for thousands of GUIDs at once: the random
// bytes come from the kernel a batch at a time instead of one call per GUID. A forked child
// starts with an empty batch, so it never hands out the parent's bytes again.
struct TGUIDRandomBatch {
    std::array<uint8_t, 16 * 64> bytes;
    size_t used = 16 * 64;
};
thread_local TGUIDRandomBatch t_guidRandom;
std::once_flag g_guidForkHook;

void FillGUIDBytes(std::array<uint8_t, 16>& out) {
    std::call_once(g_guidForkHook, [] {
        pthread_atfork(nullptr, nullptr, [] { t_guidRandom.used = t_guidRandom.bytes.size(); });
    });
    TGUIDRandomBatch& batch = t_guidRandom;
    if (batch.used + out.size() > batch.bytes.size()) {
        if (getrandom(batch.bytes.data(), batch.bytes.size(), 0) !=
            static_cast<ssize_t>(batch.bytes.size())) {
            std::random_device device;
            for (auto& b : out) b = static_cast<uint8_t>(device());
            return;
        }
        batch.used = 0;
    }
    std::copy_n(batch.bytes.begin() + static_cast<std::ptrdiff_t>(batch.used), out.size(),
                out.begin());
    // Bytes handed out do not stay behind in memory.
    std::fill_n(batch.bytes.begin() + static_cast<std::ptrdiff_t>(batch.used), out.size(), 0);
    batch.used += out.size();
}

} // namespace

std::string CreateGUIDString() {
    TGUID g;
    FillGUIDBytes(g.bytes);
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
