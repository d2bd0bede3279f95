#pragma once
// Threads that feed a sound card are marked real-time: the sound layer never waits, decodes or
// reads a file or the network on them; it hands out only what the read-ahead has buffered.

namespace kestrova::sound {

// Marks the calling thread for the rest of its life.
void MarkCurrentThreadRealTime();
bool IsCurrentThreadRealTime();

} // namespace kestrova::sound
