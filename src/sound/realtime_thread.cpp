#include "sound/realtime_thread.h"

#include "sound/output/output.h"

namespace kestrova::sound {

namespace {
thread_local bool t_realTime = false;
thread_local uint64_t t_blocks = 0;
} // namespace

void MarkCurrentThreadRealTime() { t_realTime = true; }
bool IsCurrentThreadRealTime() { return t_realTime; }
void CountRealTimeBlock() { ++t_blocks; }
uint64_t RealTimeBlocks() { return t_blocks; }
void ResetRealTimeBlocks() { t_blocks = 0; }

TRealTimeScope::TRealTimeScope() : m_was(t_realTime) { t_realTime = true; }
TRealTimeScope::~TRealTimeScope() { t_realTime = m_was; }

} // namespace kestrova::sound
