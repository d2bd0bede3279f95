#pragma once
// The sinks as playback devices, for the graph's playing calls.

#include "sound/output/output.h"

#include <cstdint>
#include <memory>

namespace kestrova::sound::pulse {

// The calling thread's current sink device; 0 when it has none (the process's current output
// plays then).
uint32_t CurrentSinkDevice();
// Makes an initialised sink device the calling thread's current one: 0, 8 when it is known but
// not initialised, 23 when no sink ever had that number.
int32_t SelectSinkDevice(uint32_t device);
// The same answer without selecting it.
int32_t SinkDeviceStatus(uint32_t device);
// Device 0 and the registered outputs take the thread back to the process's current output.
void ClearCurrentSinkDevice();
// A new stream output for one channel of rate Hz on device, with the calling thread's buffer
// settings: 0, or 8 when the device is not initialised (or its server went away).
int32_t OpenChannelOutput(uint32_t device, uint32_t rate, std::shared_ptr<IOutput>& output);
// The same with the buffer settings given (ms; 0 for the server's choice).
int32_t OpenChannelOutput(uint32_t device, uint32_t rate, uint32_t bufferMs, uint32_t periodMs,
                          std::shared_ptr<IOutput>& output);

} // namespace kestrova::sound::pulse
