#pragma once
// Threads that feed a sound card are marked real-time: the sound layer never waits, decodes or
// reads a file or the network on them; it hands out only what the read-ahead has buffered. The
// mark is the program's own (core/realtime_mark.h), so its locks, message posts and stream reads
// check it too.

#include <cstdint>

namespace kestrova::sound {

// Marks the calling thread for the rest of its life.
void MarkCurrentThreadRealTime();
bool IsCurrentThreadRealTime();

// Asks the scheduler to run the calling thread ahead of every ordinary thread (SCHED_FIFO at
// kRenderPriority), so a busy machine does not starve the sound card; once per thread, the
// later calls only answer. Where the system does not allow it (no privilege, no real-time
// limit) the thread keeps its scheduling quietly. True when granted.
bool RequestRenderScheduling();
// The same for the threads that serve the render: those that decode ahead of it and those that
// deliver its syncs (a player's end and fades). A raised priority among the ordinary threads (a
// lower nice value), not a real-time one, so a long decode or a slow procedure cannot hold a
// core from everything else.
bool RequestFeederScheduling();
// Below the sound server's own real-time threads (they mix what we render) and above the rest.
inline constexpr int kRenderPriority = 4;
inline constexpr int kFeederNice = -10;

// Render blocks an output has finished on this thread since the last reset. The test build's
// real-time trap leaves each test's first block out: it may fill buffers made on first use.
void CountRealTimeBlock();
uint64_t RealTimeBlocks();
void ResetRealTimeBlocks();

} // namespace kestrova::sound
