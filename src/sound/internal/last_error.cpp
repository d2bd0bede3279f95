/*
 * Keeps one code per thread, starting at 0, untouched by other threads' calls.
 */
#include "sound/internal/last_error.h"

namespace kestrova::sound::internal {

namespace {
thread_local int32_t t_lastError = 0;
}

void SetLastError(int32_t code) { t_lastError = code; }
int32_t LastError() { return t_lastError; }

} // namespace kestrova::sound::internal
