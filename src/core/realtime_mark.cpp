/*
 * Keeps a per-thread mark and one process-wide atomic handler; a violation goes to whichever
 * handler is installed at that moment.
 */
#include "core/realtime_mark.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kestrova {

namespace {

thread_local bool t_realTime = false;

void DefaultViolationHandler(const char* what) {
#ifndef NDEBUG
    std::fprintf(stderr, "%s called on a real-time thread\n", what);
    std::abort();
#else
    (void)what;
#endif
}

std::atomic<TRealTimeViolationHandler> g_handler{&DefaultViolationHandler};

} // namespace

void SetCurrentThreadRealTime(bool realTime) { t_realTime = realTime; }
bool CurrentThreadIsRealTime() { return t_realTime; }

TRealTimeViolationHandler SetRealTimeViolationHandler(TRealTimeViolationHandler handler) {
    // Null is replaced by the default, so g_handler is never null and RealTimeViolation can call
    // it unchecked.
    return g_handler.exchange(handler ? handler : &DefaultViolationHandler);
}

void RealTimeViolation(const char* what) { g_handler.load()(what); }

} // namespace kestrova
