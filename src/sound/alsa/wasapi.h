#pragma once
// The endpoint calls over ALSA: every PCM the configuration hints at is an endpoint, once for
// playback and once for capture where it offers them, in hint order (outputs before inputs of the
// same PCM). Shared mode plays through ALSA's conversions at the endpoint's mix format; exclusive
// mode opens the PCM without them at the format asked for, which on an "hw:" device is the card
// to ourselves. Each open endpoint has a data thread of its own. Every call sets the calling
// thread's last error (ErrorGetCode); Init and SetDevice make an endpoint the calling thread's
// current one, which GetInfo, Start, Stop and Free work on.

#include "sound/sound_constants.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova::sound {

// Device info flags.
inline constexpr uint32_t WASAPI_DEVICE_ENABLED = 0x1;  // opens and accepts hardware parameters
inline constexpr uint32_t WASAPI_DEVICE_LOOPBACK = 0x8; // an input that records what an output plays
inline constexpr uint32_t WASAPI_DEVICE_INPUT = 0x10;
// Init flags.
inline constexpr uint32_t WASAPI_EXCLUSIVE = 1;
inline constexpr uint32_t WASAPI_AUTOFORMAT = 2; // take the nearest rate and channel count
// Sample formats of TWasapiInfo.
inline constexpr uint32_t WASAPI_FORMAT_FLOAT = 0;
inline constexpr uint32_t WASAPI_FORMAT_16BIT = 2;
inline constexpr uint32_t WASAPI_FORMAT_32BIT = 4;

struct TWasapiDeviceInfo {
    std::string name; // the hint's description, its lines joined with ", "; the ALSA name without one
    std::string id;   // the ALSA name: "default", "hw:CARD=PCH,DEV=0"
    uint32_t mixfreq = 0;
    uint32_t mixchans = 0;
    uint32_t flags = 0;
};

struct TWasapiInfo {
    uint32_t freq = 0;
    uint32_t chans = 0;
    uint32_t format = WASAPI_FORMAT_FLOAT; // what the endpoint takes; procedures see float always
    uint32_t buflen = 0;                   // bytes of float frames in the endpoint's buffer
    uint32_t period = 0;                   // frames of one period
    uint32_t device = 0; // outputs opened with WASAPIPROC_PLAY: the layer's device number to play on
};

// Outputs: fills length bytes of float frames and returns the bytes filled (the rest is silence);
// called on the endpoint's writer thread inside the real-time mark, so it must not wait, lock,
// allocate or log. Inputs: gets each recorded block (float frames) on the delivery thread, never
// on the reader; returns length.
using WASAPIPROC = uint32_t (*)(void* buffer, uint32_t length, void* user);
// An output opened with it renders the channels played on it: it is a playback device of the
// layer (TWasapiInfo::device), on which WASAPI_PlayChannel plays a channel.
inline const WASAPIPROC WASAPIPROC_PLAY = nullptr;

// 23 for an index beyond the list.
bool WASAPI_GetDeviceInfo(uint32_t device, TWasapiDeviceInfo& info);
// freq and chans 0 in shared mode; in exclusive mode both must be given (ERROR_ILLPARAM).
// buffer and period in seconds (period 0: a quarter of the buffer). 14 when initialised already,
// 23 for an unknown or disabled index, 46 when the PCM does not open (busy), 6 when it refuses
// the format. Makes the endpoint the calling thread's current one.
bool WASAPI_Init(int32_t device, uint32_t freq, uint32_t chans, uint32_t flags, float buffer, float period,
                 WASAPIPROC proc, void* user);
bool WASAPI_GetInfo(TWasapiInfo& info);
// Ours: plays a channel of the layer (not a decoding one) on the current output endpoint opened
// with WASAPIPROC_PLAY; it leaves the endpoint when freed.
bool WASAPI_PlayChannel(HSTREAM handle);
bool WASAPI_Start();
// reset: drops what the endpoint still holds.
bool WASAPI_Stop(bool reset);
// Stops and closes the current endpoint.
bool WASAPI_Free();
// 8 for an endpoint not initialised, 23 for an unknown index.
bool WASAPI_SetDevice(uint32_t device);
uint32_t WASAPI_GetDevice();

// Ours: takes the endpoint list again (it is taken once per process otherwise), re-reading the
// ALSA configuration; open endpoints keep their indexes only if the list is unchanged.
void WASAPI_Rescan();
// Ours: underruns of the current endpoint since its start.
uint32_t WASAPI_GetUnderruns();
// Ours: told once, on the endpoint's data thread, when an open endpoint fails for good (its
// server gone, its card unplugged): the ALSA name and the error text. The thread ends after.
void WASAPI_SetLostHandler(std::function<void(uint32_t device, const std::string& id, const std::string& error)> handler);

inline constexpr int32_t ERROR_BUSY = 46;

} // namespace kestrova::sound
