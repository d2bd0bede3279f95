#pragma once
// Recording from the inputs of the sound server (PulseAudio sources, monitors of sinks included).
// Inputs are numbered from 0; a number stays with the input's server name across restarts
// through a name store (SetRecordDeviceNameStore), so stored assignments keep meaning the same
// input when inputs come and go. Every call sets the calling thread's last error.

#include "sound/sound_constants.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kestrova::sound {

using HRECORD = uint32_t;

inline constexpr uint32_t DEVICE_ENABLED = 1; // the input is present now
inline constexpr uint32_t DEVICE_INIT = 4;    // RecordInit was called for it and not freed

struct TDeviceInfo {
    std::string name;   // the input's description, "Monitor of KestrovaStereo"
    std::string driver; // its server name, "kestrova_stereo.monitor"
    uint32_t flags = 0;
};

// Receives each recorded block (whole frames of the format RecordStart was given) on the
// input's delivery thread; false stops the delivery.
using RECORDPROC = bool (*)(HRECORD handle, const void* buffer, uint32_t length, void* user);

// Where input numbers are kept: number -> server name.
class IDeviceNameStore {
public:
    virtual ~IDeviceNameStore() = default;
    virtual std::map<uint32_t, std::string> Load() = 0;
    virtual void Store(uint32_t number, const std::string& name) = 0;
};

// An in-memory store: numbers live as long as the process.
class TMemoryDeviceNameStore final : public IDeviceNameStore {
public:
    std::map<uint32_t, std::string> Load() override { return m_names; }
    void Store(uint32_t number, const std::string& name) override { m_names[number] = name; }

private:
    std::map<uint32_t, std::string> m_names;
};

// Replaces the store of input numbers (null: a fresh in-memory one).
void SetRecordDeviceNameStore(std::shared_ptr<IDeviceNameStore> store);

// The input's description and server name; 23 for a number never given out. A number whose
// input is absent now answers with DEVICE_ENABLED clear.
bool RecordGetDeviceInfo(uint32_t device, TDeviceInfo& info);
// Connects to the sound server with the first initialised input and makes device current for
// the calling thread; 14 when it is initialised already, 23 when absent or unknown, 3 when the
// server cannot be reached.
bool RecordInit(int32_t device);
// Makes an initialised input current for the calling thread (8 for one not initialised, 23
// for an unknown number).
bool RecordSetDevice(uint32_t device);
uint32_t RecordGetDevice();
// Starts recording the current input: freq Hz, chans channels, 32-bit float with SAMPLE_FLOAT
// else 16-bit; the high word of flags is the period in ms (the server's fragment size).
// 8 without a current input, 6 for a format the server refuses.
HRECORD RecordStart(uint32_t freq, uint32_t chans, uint32_t flags, RECORDPROC proc, void* user);
// Stops the recording and ends its delivery thread (5 for an unknown handle).
bool RecordStop(HRECORD handle);
// Stops the current input's recordings and frees it; the last freed input closes the connection.
bool RecordFree();

// Bytes the delivery ring of a recording has had to drop since its start.
uint64_t RecordGetDropped(HRECORD handle);
// The delivery ring's length in milliseconds of audio.
inline constexpr uint32_t kRecordRingMs = 2000;

} // namespace kestrova::sound
