#include "sound/realtime_thread.h"

#include "sound/output/output.h"

namespace kestrova::sound {

namespace {
thread_local bool t_realTime = false;
}

void MarkCurrentThreadRealTime() { t_realTime = true; }
bool IsCurrentThreadRealTime() { return t_realTime; }

TRealTimeScope::TRealTimeScope() : m_was(t_realTime) { t_realTime = true; }
TRealTimeScope::~TRealTimeScope() { t_realTime = m_was; }

} // namespace kestrova::sound
