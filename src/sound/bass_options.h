#pragma once
// The option enumerations of the audio module and the native devices: the names they are stored
// under, their (translated) captions, and the stream flags some of them stand for.

#include "core/enum_table.h"

#include <cstdint>
#include <string>

namespace kestrova {

#define KESTROVA_BASS_OPTIONS(X)                                                                   \
    X(bo, Pitching, N_("Pitch and tempo adjustment using BASS_FX.DLL"))                            \
    X(bo, StreamPrescan, N_("Force high precision cueing for VBR files (BASS_STREAM_PRESCAN)"))
KESTROVA_ENUM(TBassOption, KESTROVA_BASS_OPTIONS);

#define KESTROVA_BASS_NATIVE_PLAYBACK_DEVICE_OPTIONS(X)                                            \
    X(bnpdo, ForceMultichannel, N_("Force multichannel output (requires restart)"))                \
    X(bnpdo, IgnoreSpeakers, N_("Ignore speaker assignment (requires restart)"))                   \
    X(bnpdo, SampleSoftware, N_("Disable hardware mixing (BASS_SAMPLE_SOFTWARE)"))                 \
    X(bnpdo, SampleFloat, N_("Use floating point data (BASS_SAMPLE_FLOAT)"))                       \
    X(bnpdo, KeepOpen, N_("Keep device open"))
KESTROVA_ENUM(TBassNativePlaybackDeviceOption, KESTROVA_BASS_NATIVE_PLAYBACK_DEVICE_OPTIONS);

#define KESTROVA_BASS_NATIVE_RECORD_DEVICE_OPTIONS(X)                                              \
    X(bnrdo, SampleFloat, N_("Use floating point data (BASS_SAMPLE_FLOAT)"))
KESTROVA_ENUM(TBassNativeRecordDeviceOption, KESTROVA_BASS_NATIVE_RECORD_DEVICE_OPTIONS);

#define KESTROVA_BASS_NATIVE_PLAYBACK_DEVICE_MODES(X)                                              \
    X(bndm, HardwareMixing, N_("Direct access (hardware mixing)"))                                 \
    X(bndm, SoftwareMixing, N_("Software mixing"))                                                 \
    X(bndm, MultichannelSoftwareMixing, N_("Multi-channel software mixing"))
KESTROVA_ENUM(TBassNativePlaybackDeviceMode, KESTROVA_BASS_NATIVE_PLAYBACK_DEVICE_MODES);

using TBassOptions = EnumSet<TBassOption>;
using TBassNativePlaybackDeviceOptions = EnumSet<TBassNativePlaybackDeviceOption>;
using TBassNativeRecordDeviceOptions = EnumSet<TBassNativeRecordDeviceOption>;

// Stored names are GetEnumNameWithoutPrefix's ("StreamPrescan"). Captions are translated and
// empty for a value outside the enumeration, except the mode's, which falls back to the
// stored name.
std::string Caption(TBassOption value);
std::string Caption(TBassNativePlaybackDeviceOption value);
std::string Caption(TBassNativeRecordDeviceOption value);
std::string Caption(TBassNativePlaybackDeviceMode value);

uint32_t BassOptionsToStreamFlags(TBassOptions options);
uint32_t PlaybackDeviceOptionsToStreamFlags(TBassNativePlaybackDeviceOptions options);

// "default", "front (1/2)", "rear (3/4)", "sub/center (5/6)", then "7/8", "9/10", ...
std::string SpeakerPairCaption(int32_t index);
// The speaker flags of pair index (index shl 24; 0 = none); ERangeError from 128 on.
uint32_t SpeakerFlags(int32_t index);

} // namespace kestrova
