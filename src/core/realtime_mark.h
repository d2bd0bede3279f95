#pragma once
// Threads that feed a sound card are marked real-time. On them the program must never wait for
// one of its locks, post a message or read one of its streams: those calls check the mark and
// report a violation. A debug build aborts on it; the sanitizer test build installs a handler
// that counts it with the other calls it traps.

namespace kestrova {

void SetCurrentThreadRealTime(bool realTime);
bool CurrentThreadIsRealTime();

using TRealTimeViolationHandler = void (*)(const char* what);
// Installs handler (null: the default, which aborts a debug build and ignores the violation
// otherwise); returns the one installed before.
TRealTimeViolationHandler SetRealTimeViolationHandler(TRealTimeViolationHandler handler);
// Reports what was called on a marked thread.
void RealTimeViolation(const char* what);

// At the top of a call that may wait: what names it in the report.
inline void CheckNotRealTime(const char* what) {
    if (CurrentThreadIsRealTime()) RealTimeViolation(what);
}

} // namespace kestrova
