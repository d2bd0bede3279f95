/*
 * Draws from one engine that all callers share, under a lock.
 */
#include "core/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace kestrova {

int32_t RandomInt(int32_t range) {
    static std::mutex lock;
    static std::mt19937_64 engine(
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    // Zero or less yields 0, since the distribution needs min <= max.
    if (range <= 0) return 0;
    std::uniform_int_distribution<int32_t> dist(0, range - 1);
    std::lock_guard guard(lock);
    return dist(engine);
}

} // namespace kestrova
