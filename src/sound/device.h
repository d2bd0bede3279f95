#pragma once
// Playback devices: the sound server's sinks, numbered from 1. A number stays with the sink's
// server name through a name store (SetPlaybackDeviceNameStore), as with the inputs. Init opens a
// device for the process; SetDevice, and the CONFIG_BUFFER and CONFIG_UPDATEPERIOD values the next
// stream takes, belong to the calling thread, so one thread's device set-up and the stream it
// creates next stay together while other threads set up theirs.
// Every channel played on a device gets a stream of its own on the sink, opened with the sink's
// channel count and map; the channel's speaker pair decides where it lands.

#include "sound/record.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrova::sound {

inline constexpr uint32_t CONFIG_BUFFER = 0; // ms of audio a played stream keeps ahead (500)

struct TBassInfo {
    uint32_t speakers = 0; // the sink's channel count
    uint32_t freq = 0;     // the rate Init was given
};

// The sink's description as name and its server name as driver; DEVICE_ENABLED while present,
// DEVICE_INIT while initialised. 23 for a number no sink ever had.
bool GetDeviceInfo(uint32_t device, TDeviceInfo& info);
// 14 when the device is initialised already, 23 for a number whose sink is absent, 3 when no
// server answers. Makes the device the calling thread's current one.
bool Init(int32_t device, uint32_t freq, uint32_t flags);
// The calling thread's current device: 8 when it is not initialised.
bool GetInfo(TBassInfo& info);
// Frees the calling thread's current device; channels still playing on it go on until stopped.
bool Free();

// Told once, on the connection's watch thread, when the sound server goes away while connected
// (the server library's error text). The channels playing on it stall, and end when it is not
// back within the grace (2 s); the connection is looked for again, from 0.5 s after the loss
// and then a quarter longer each time, at most 10 s apart. Null: nobody.
void SetConnectionLostHandler(std::function<void(const std::string&)> handler);
// Told on the watch thread each time the server answers again after a loss, or after
// WatchForSoundServer. Initialised devices keep their numbers and play on it. Removing a handler
// waits for its running call.
uint64_t AddConnectionBackHandler(std::function<void()> handler);
void RemoveConnectionBackHandler(uint64_t id);
// When the server cannot be reached now: looks for it as after a loss, until it answers.
void WatchForSoundServer();

// Whether the sound server answers now; when not, error gets the server library's reason.
bool CheckSoundServer(std::string& error);

// Replaces the store of device numbers (null: a fresh in-memory one).
void SetPlaybackDeviceNameStore(std::shared_ptr<IDeviceNameStore> store);

} // namespace kestrova::sound
