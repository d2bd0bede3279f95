/*
 * Writes trace lines to standard error; the environment is read once, at the first call.
 */
#include "core/debug_trace.h"

#include <cstdio>
#include <cstdlib>

namespace kestrova {

void DebugTrace(const std::string& text) {
    static const bool enabled = std::getenv("KESTROVA_TRACE") != nullptr; // NOLINT(concurrency-mt-unsafe)
    if (enabled) std::fprintf(stderr, "[trace] %s\n", text.c_str());
}

} // namespace kestrova
