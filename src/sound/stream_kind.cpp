/*
 * Maps FFmpeg's demuxer and codec names to a CTYPE_STREAM number, judging by the container first
 * and by the codec alone only for MPEG audio.
 */
#include "sound/stream_kind.h"

namespace kestrova::sound {

namespace {
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
} // namespace

uint32_t StreamKindOf(const std::string& demuxer, const std::string& codec, uint32_t wavFormatTag) {
    if (demuxer == "ogg") {
        if (codec == "vorbis") return CTYPE_STREAM_OGG;
        if (codec == "flac") return CTYPE_STREAM_FLAC_OGG;
        if (codec == "opus") return CTYPE_STREAM_OPUS;
        return CTYPE_STREAM_OTHER;
    }
    if (demuxer == "flac") return CTYPE_STREAM_FLAC;
    if (StartsWith(demuxer, "mov,mp4")) return CTYPE_STREAM_MP4;
    if (demuxer == "aac") return CTYPE_STREAM_AAC;
    if (demuxer == "wav" || demuxer == "w64") {
        // WAVE_FORMAT_EXTENSIBLE names its real format in the subformat, which FFmpeg decodes.
        if (wavFormatTag == 0 || wavFormatTag == 0xFFFE)
            wavFormatTag = StartsWith(codec, "pcm_f") ? 3 : 1;
        return CTYPE_STREAM_WAV | (wavFormatTag & 0xFFFF);
    }
    if (demuxer == "aiff") return CTYPE_STREAM_AIFF;
    // These tests must stay below the containers: MP3 inside a WAV with tag 0x55 has already
    // returned 0x40055.
    if (codec == "mp3") return CTYPE_STREAM_MP3;
    if (codec == "mp2") return CTYPE_STREAM_MP2;
    if (codec == "mp1") return CTYPE_STREAM_MP1;
    return CTYPE_STREAM_OTHER;
}

} // namespace kestrova::sound
