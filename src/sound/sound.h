#pragma once
// The handle API of the sound layer: decoding streams over files, the system's own streams and
// network streams, user streams, DSP chains, levels and tags. Every call sets the calling
// thread's last error (ErrorGetCode): 0 on success, a code of sound_constants.h on failure.
// Any call may come from any thread; a freed or unknown handle answers ERROR_HANDLE.

#include "sound/sound_constants.h"
#include "sound/sound_graph.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::sound {

struct TChannelInfo {
    uint32_t freq = 0;
    uint32_t chans = 0;
    uint32_t flags = 0;
    uint32_t ctype = 0;   // the stream kind (stream_kind.h)
    uint32_t origres = 0; // bits per sample of the source where it has any, else 0
    std::string filename; // the path or URL opened; empty for system and user streams
};

// The four file procedures through which a decoder reads a stream it does not open itself.
struct TFileProcs {
    void (*close)(void* user);
    uint64_t (*length)(void* user);
    // Bytes read into buffer; -1 for a read error.
    int32_t (*read)(void* buffer, uint32_t length, void* user);
    // True exactly when the stream now stands at offset.
    bool (*seek)(uint64_t offset, void* user);
};

// Procedure of a procedure stream: fills buffer with up to length bytes in the stream's format
// and returns the count, ORed with STREAMPROC_END when the stream ends.
using STREAMPROC = uint32_t (*)(HSTREAM handle, void* buffer, uint32_t length, void* user);
// StreamCreate with this procedure makes a dummy stream: ChannelGetData runs the caller's own
// block through the DSP chain.
inline const STREAMPROC STREAMPROC_DUMMY = nullptr;
// StreamCreate with this procedure makes a push stream: the caller queues data with
// StreamPutData. The procedure itself is never called.
uint32_t PushStreamProc(HSTREAM handle, void* buffer, uint32_t length, void* user);
inline const STREAMPROC STREAMPROC_PUSH = &PushStreamProc;

// A DSP gets 32-bit float interleaved samples, length in bytes, and may change them in place.
using DSPPROC = void (*)(HDSP dsp, HSTREAM channel, void* buffer, uint32_t length, void* user);

// Events of network streams, for the syncs: delivered on a worker thread, never a real-time one.
enum class TChannelEvent : uint8_t {
    ceMeta,     // new in-band metadata (ChannelGetTags(TAG_META))
    ceDownload, // the connection ended; what is buffered can still be read
    ceStall,    // data 0: stalled (buffer ran dry), 1: resumed
};
using TChannelEventProc = std::function<void(HSTREAM handle, TChannelEvent event, uint32_t data)>;

// The layer's call level, 0x02040000: the level the engine is written against, which the audio
// module checks at start. A test may make it answer another (0: the layer's own again).
inline constexpr uint32_t kLayerVersion = 0x02040000;
uint32_t GetVersion();
void SetVersionForTest(uint32_t version);

// Whether the installed decoder has the demuxer of that name ("flac", "ogg", "asf", "aiff").
bool HasDemuxer(const std::string& name);

bool SetConfig(uint32_t option, uint32_t value);
uint32_t GetConfig(uint32_t option);
bool SetConfigPtr(uint32_t option, const std::string& value);
std::string GetConfigPtr(uint32_t option);

// Device 0 is the no-sound device the offline work selects; decoders need no device.
bool SetDevice(uint32_t device);
int32_t ErrorGetCode();

HSTREAM StreamCreateFile(const std::string& path, uint32_t flags);
HSTREAM StreamCreateFileUser(uint32_t system, uint32_t flags, const TFileProcs* procs, void* user);
HSTREAM StreamCreateURL(const std::string& url, uint32_t flags);
HSTREAM StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, STREAMPROC proc, void* user);
bool StreamFree(HSTREAM handle);

bool ChannelGetInfo(HSTREAM handle, TChannelInfo& info);
QWORD ChannelGetLength(HSTREAM handle, uint32_t mode);   // -1 (all bits) on failure
QWORD ChannelGetPosition(HSTREAM handle, uint32_t mode); // -1 (all bits) on failure
bool ChannelSetPosition(HSTREAM handle, QWORD position, uint32_t mode);
double ChannelBytes2Seconds(HSTREAM handle, QWORD position);
QWORD ChannelSeconds2Bytes(HSTREAM handle, double seconds);
// Reads up to length bytes (whole frames); DATA_AVAILABLE with no buffer: the bytes buffered.
// -1 with ERROR_ENDED after the last byte.
int32_t ChannelGetData(HSTREAM handle, void* buffer, uint32_t length);
// Ours: the bytes a played channel's output has rendered and not yet played, asked of the device
// now (0 when it plays nowhere); -1 for an unknown handle. Control side only.
int32_t ChannelGetUnplayed(HSTREAM handle);
// While a played channel is locked, its output renders nothing (a device stream plays on from
// what it holds and is filled up at the last unlock), so that changes made meanwhile land
// together before its next block. Keep it short. Locks nest. ERROR_DECODE for a decoding
// channel; unlocking one that is not locked gives ERROR_NOTAVAIL.
bool ChannelLock(HSTREAM handle, bool lock);
// Decoding channels: consumes 20 ms and returns its peaks, left in the low word, right in the
// high word (1.0 = 32767, each side at most 65534); LEVEL_FAILED on failure or at the end.
uint32_t ChannelGetLevel(HSTREAM handle);
uint32_t ChannelIsActive(HSTREAM handle);
// Playing on the current output (SetCurrentOutput); decoding channels answer ERROR_DECODE.
// restart starts at frame 0; otherwise a paused or stopped channel goes on where it was.
bool ChannelPlay(HSTREAM handle, bool restart);
bool ChannelPause(HSTREAM handle);
bool ChannelStop(HSTREAM handle);
bool ChannelSetAttribute(HSTREAM handle, uint32_t attribute, float value);
bool ChannelGetAttribute(HSTREAM handle, uint32_t attribute, float& value);
// The tag block of the given type as its raw texts (name=value lines of TAG_OGG, TAG_MP4 and
// TAG_RIFF_INFO; the one metadata block of TAG_META), or false (ERROR_NOTAVAIL) when absent.
bool ChannelGetTags(HSTREAM handle, uint32_t tags, std::vector<std::string>& lines);
// Higher priorities run first; equal priorities in the order they were set.
HDSP ChannelSetDSP(HSTREAM handle, DSPPROC proc, void* user, int32_t priority);
bool ChannelRemoveDSP(HSTREAM handle, HDSP dsp);
// Registers an event handler; 0 on failure. Removing it, and StreamFree, wait for a running
// delivery to end: a handler must not wait for a lock their caller holds.
uint32_t ChannelAddEventHandler(HSTREAM handle, TChannelEventProc proc);
bool ChannelRemoveEventHandler(HSTREAM handle, uint32_t id);

} // namespace kestrova::sound
