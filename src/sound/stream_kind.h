#pragma once
// Stream kinds (TChannelInfo::ctype): what a decoder found in a file. The file-type handler
// chooses its tag reading from them; the list is in docs/sound.md.

#include <cstdint>
#include <string>

namespace kestrova::sound {

inline constexpr uint32_t CTYPE_STREAM_OGG = 0x10002;      // Ogg Vorbis
inline constexpr uint32_t CTYPE_STREAM_FLAC = 0x10900;
inline constexpr uint32_t CTYPE_STREAM_FLAC_OGG = 0x10901;
inline constexpr uint32_t CTYPE_STREAM_AAC = 0x10B00;      // raw AAC (ADTS)
inline constexpr uint32_t CTYPE_STREAM_MP4 = 0x10B01;      // AAC or ALAC in MP4/M4A
inline constexpr uint32_t CTYPE_STREAM_MIXER = 0x10800;
inline constexpr uint32_t CTYPE_STREAM_SPLIT = 0x10801;
inline constexpr uint32_t CTYPE_STREAM_WAV = 0x40000;      // ORed with the WAVE format tag
inline constexpr uint32_t CTYPE_STREAM_WAV_PCM = 0x40001;
inline constexpr uint32_t CTYPE_STREAM_WAV_FLOAT = 0x40003;
// Our own numbers for the rest.
inline constexpr uint32_t CTYPE_STREAM_OTHER = 0x18000;    // anything else FFmpeg decodes
inline constexpr uint32_t CTYPE_STREAM_MP3 = 0x18001;
inline constexpr uint32_t CTYPE_STREAM_MP2 = 0x18002;
inline constexpr uint32_t CTYPE_STREAM_MP1 = 0x18003;
inline constexpr uint32_t CTYPE_STREAM_AIFF = 0x18004;
inline constexpr uint32_t CTYPE_STREAM_OPUS = 0x18005;     // Opus in Ogg
inline constexpr uint32_t CTYPE_STREAM_DUMMY = 0x18100;    // StreamCreate with STREAMPROC_DUMMY
inline constexpr uint32_t CTYPE_STREAM_USER = 0x18101;     // StreamCreate with a procedure

// The kind of a stream from FFmpeg's demuxer name ("ogg", "mov,mp4,m4a,3gp,3g2,mj2", "wav"...),
// its codec name ("vorbis", "flac", "aac", "mp3", "pcm_s16le"...) and, for WAV, the format tag.
uint32_t StreamKindOf(const std::string& demuxer, const std::string& codec, uint32_t wavFormatTag);

} // namespace kestrova::sound
