#pragma once
// The option enumerations of the audio module and the native devices: the names they are stored
// under, their (translated) captions, and the stream flags some of them stand for.

#include "core/enum_set.h"

#include <cstdint>
#include <string>

namespace kestrova {

enum TBassOption : uint8_t { boPitching, boStreamPrescan };
enum TBassNativePlaybackDeviceOption : uint8_t {
    bnpdoForceMultichannel,
    bnpdoIgnoreSpeakers,
    bnpdoSampleSoftware,
    bnpdoSampleFloat,
    bnpdoKeepOpen
};
enum TBassNativeRecordDeviceOption : uint8_t { bnrdoSampleFloat };
enum TBassNativePlaybackDeviceMode : uint8_t {
    bndmHardwareMixing,
    bndmSoftwareMixing,
    bndmMultichannelSoftwareMixing
};

using TBassOptions = EnumSet<TBassOption>;
using TBassNativePlaybackDeviceOptions = EnumSet<TBassNativePlaybackDeviceOption>;
using TBassNativeRecordDeviceOptions = EnumSet<TBassNativeRecordDeviceOption>;

// Stored names: the identifier without its prefix ("StreamPrescan"); a value outside the
// enumeration gives its number.
std::string StoredName(TBassOption value);
std::string StoredName(TBassNativePlaybackDeviceOption value);
std::string StoredName(TBassNativeRecordDeviceOption value);
std::string StoredName(TBassNativePlaybackDeviceMode value);

// Translated captions; empty for a value outside the enumeration, except the mode's, which
// falls back to the stored name.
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
