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

// Render blocks an output has finished on this thread since the last reset. The test build's
// real-time trap leaves each test's first block out: it may fill buffers made on first use.
void CountRealTimeBlock();
uint64_t RealTimeBlocks();
void ResetRealTimeBlocks();

} // namespace kestrova::sound
