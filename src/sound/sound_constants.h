#pragma once
// The numbers of the sound layer's handle API: flags, positions, states, tag types, settings and
// error codes. They keep the values the audio engine stores and passes around.

#include <cstdint>

namespace kestrova::sound {

using HSTREAM = uint32_t; // a channel handle; 0 is never a valid handle
using HDSP = uint32_t;
using QWORD = uint64_t;

// Stream flags.
inline constexpr uint32_t SAMPLE_SOFTWARE = 0x10; // accepted, no effect
inline constexpr uint32_t SAMPLE_FLOAT = 0x100;
inline constexpr uint32_t STREAM_PRESCAN = 0x20000;
inline constexpr uint32_t STREAM_DECODE = 0x200000;
inline constexpr uint32_t SPEAKER_MASK = 0xFF000000u; // speaker pair n shl 24
inline constexpr uint32_t UNICODE_PATH = 0x80000000u; // accepted: paths are UTF-8 anyway

// StreamCreateFileUser systems.
inline constexpr uint32_t STREAMFILE_NOBUFFER = 0;

// Position modes.
inline constexpr uint32_t POS_BYTE = 0;
inline constexpr uint32_t POS_DECODE = 0x10000000; // flag: what was rendered, not what is heard

// ChannelGetData length flags.
inline constexpr uint32_t DATA_AVAILABLE = 0;

// ChannelIsActive.
inline constexpr uint32_t ACTIVE_STOPPED = 0;
inline constexpr uint32_t ACTIVE_PLAYING = 1;
inline constexpr uint32_t ACTIVE_STALLED = 2;
inline constexpr uint32_t ACTIVE_PAUSED = 3;

// ChannelSetAttribute / ChannelGetAttribute.
inline constexpr uint32_t ATTRIB_VOL = 2; // linear gain, 1 = unchanged

// ChannelGetTags types.
inline constexpr uint32_t TAG_OGG = 2;      // Vorbis comments
inline constexpr uint32_t TAG_META = 5;     // the last in-band stream metadata block
inline constexpr uint32_t TAG_MP4 = 7;      // MP4 metadata
inline constexpr uint32_t TAG_RIFF_INFO = 0x100;

// Settings (SetConfig / GetConfig, SetConfigPtr for texts).
inline constexpr uint32_t CONFIG_UPDATEPERIOD = 1;
inline constexpr uint32_t CONFIG_FLOATDSP = 9;
inline constexpr uint32_t CONFIG_NET_TIMEOUT = 11;    // connect, milliseconds
inline constexpr uint32_t CONFIG_NET_BUFFER = 12;     // milliseconds of decoded audio kept ahead
inline constexpr uint32_t CONFIG_NET_PREBUF = 15;     // percent of the buffer before a stall ends
inline constexpr uint32_t CONFIG_NET_AGENT = 16;      // text: the HTTP User-Agent
inline constexpr uint32_t CONFIG_NET_PLAYLIST = 21;   // 1: resolve .pls/.m3u answers
inline constexpr uint32_t CONFIG_UPDATETHREADS = 24;
inline constexpr uint32_t CONFIG_NET_READTIMEOUT = 37; // milliseconds, 0: none
// Ours: text, the certificate authority file https opens verify against (empty: the system's).
inline constexpr uint32_t CONFIG_NET_CAFILE = 0x10001;

// StreamCreate procedures.
inline constexpr uint32_t STREAMPROC_END = 0x80000000u; // ORed into a procedure's result at the end

// Error codes (ErrorGetCode).
inline constexpr int32_t ERROR_OK = 0;
inline constexpr int32_t ERROR_MEM = 1;
inline constexpr int32_t ERROR_FILEOPEN = 2;
inline constexpr int32_t ERROR_DRIVER = 3; // the sound server cannot be reached
inline constexpr int32_t ERROR_HANDLE = 5;
inline constexpr int32_t ERROR_FORMAT = 6; // a sample format or rate that cannot be converted
inline constexpr int32_t ERROR_POSITION = 7;
inline constexpr int32_t ERROR_INIT = 8;     // no output to play on
inline constexpr int32_t ERROR_ALREADY = 14; // already on that output
inline constexpr int32_t ERROR_ILLPARAM = 20;
inline constexpr int32_t ERROR_DEVICE = 23; // no such device
inline constexpr int32_t ERROR_NOPLAY = 24; // not playing
inline constexpr int32_t ERROR_NONET = 32;
inline constexpr int32_t ERROR_NOTAVAIL = 37;
inline constexpr int32_t ERROR_DECODE = 38;
inline constexpr int32_t ERROR_TIMEOUT = 40;
inline constexpr int32_t ERROR_FILEFORM = 41;
inline constexpr int32_t ERROR_CODEC = 44;
inline constexpr int32_t ERROR_ENDED = 45;
inline constexpr int32_t ERROR_UNKNOWN = -1;

inline constexpr uint32_t LEVEL_FAILED = 0xFFFFFFFFu;

} // namespace kestrova::sound
