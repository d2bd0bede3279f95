/*
 * Keeps per-thread state for audio threads: scheduling requests whose answer is remembered, the
 * real-time mark, and a count of rendered blocks. The scheduling calls and the mark are
 * independent, so a thread that needs both must ask for both. As the state is thread-local, each
 * call concerns only its caller.
 */
#include "sound/realtime_thread.h"

#include "core/realtime_mark.h"
#include "sound/output/output.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kestrova::sound {

namespace {
thread_local uint64_t t_blocks = 0;
// Asked once per thread: 0 not yet, 1 granted, -1 refused.
thread_local int t_renderScheduling = 0;
thread_local int t_feederScheduling = 0;
} // namespace

bool RequestRenderScheduling() {
    if (t_renderScheduling == 0) {
        sched_param param{};
        param.sched_priority = kRenderPriority;
        // A refusal is stored too, so later calls answer false without asking the system again.
        t_renderScheduling = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ? 1 : -1;
    }
    return t_renderScheduling > 0;
}

bool RequestFeederScheduling() {
    if (t_feederScheduling == 0) {
        // Linux keeps a nice value per thread, named by its thread ID.
        const auto thread = static_cast<id_t>(gettid());
        t_feederScheduling = setpriority(PRIO_PROCESS, thread, kFeederNice) == 0 ? 1 : -1;
    }
    return t_feederScheduling > 0;
}

void MarkCurrentThreadRealTime() { SetCurrentThreadRealTime(true); }
bool IsCurrentThreadRealTime() { return CurrentThreadIsRealTime(); }
void CountRealTimeBlock() { ++t_blocks; }
uint64_t RealTimeBlocks() { return t_blocks; }
void ResetRealTimeBlocks() { t_blocks = 0; }

// Restoring the earlier mark lets scopes nest: an inner one leaves the thread marked.
TRealTimeScope::TRealTimeScope() : m_was(CurrentThreadIsRealTime()) { SetCurrentThreadRealTime(true); }
TRealTimeScope::~TRealTimeScope() { SetCurrentThreadRealTime(m_was); }

} // namespace kestrova::sound
