#include "sound/realtime_thread.h"

namespace kestrova::sound {

namespace {
thread_local bool t_realTime = false;
}

void MarkCurrentThreadRealTime() { t_realTime = true; }
bool IsCurrentThreadRealTime() { return t_realTime; }

} // namespace kestrova::sound
