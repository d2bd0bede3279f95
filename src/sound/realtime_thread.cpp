#include "sound/realtime_thread.h"

#include "core/realtime_mark.h"
#include "sound/output/output.h"

namespace kestrova::sound {

namespace {
thread_local uint64_t t_blocks = 0;
} // namespace

void MarkCurrentThreadRealTime() { SetCurrentThreadRealTime(true); }
bool IsCurrentThreadRealTime() { return CurrentThreadIsRealTime(); }
void CountRealTimeBlock() { ++t_blocks; }
uint64_t RealTimeBlocks() { return t_blocks; }
void ResetRealTimeBlocks() { t_blocks = 0; }

TRealTimeScope::TRealTimeScope() : m_was(CurrentThreadIsRealTime()) { SetCurrentThreadRealTime(true); }
TRealTimeScope::~TRealTimeScope() { SetCurrentThreadRealTime(m_was); }

} // namespace kestrova::sound
