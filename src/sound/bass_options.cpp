#include "sound/bass_options.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/sound_constants.h"

#include <span>

namespace kestrova {

namespace {

struct TOptionEntry {
    const char* storedName;
    const char* caption; // English, translated when read
    uint32_t streamFlag;
};

constexpr TOptionEntry kBassOptions[] = {
    {"Pitching", "Pitch and tempo adjustment using BASS_FX.DLL", 0},
    {"StreamPrescan", "Force high precision cueing for VBR files (BASS_STREAM_PRESCAN)",
     sound::STREAM_PRESCAN},
};
constexpr TOptionEntry kPlaybackDeviceOptions[] = {
    {"ForceMultichannel", "Force multichannel output (requires restart)", 0},
    {"IgnoreSpeakers", "Ignore speaker assignment (requires restart)", 0},
    {"SampleSoftware", "Disable hardware mixing (BASS_SAMPLE_SOFTWARE)", sound::SAMPLE_SOFTWARE},
    {"SampleFloat", "Use floating point data (BASS_SAMPLE_FLOAT)", sound::SAMPLE_FLOAT},
    {"KeepOpen", "Keep device open", 0},
};
constexpr TOptionEntry kRecordDeviceOptions[] = {
    {"SampleFloat", "Use floating point data (BASS_SAMPLE_FLOAT)", sound::SAMPLE_FLOAT},
};
constexpr TOptionEntry kPlaybackDeviceModes[] = {
    {"HardwareMixing", "Direct access (hardware mixing)", 0},
    {"SoftwareMixing", "Software mixing", 0},
    {"MultichannelSoftwareMixing", "Multi-channel software mixing", 0},
};

const TOptionEntry* Find(std::span<const TOptionEntry> table, unsigned value) {
    return value < table.size() ? &table[value] : nullptr;
}
std::string NameIn(std::span<const TOptionEntry> table, unsigned value) {
    const TOptionEntry* e = Find(table, value);
    return e ? std::string(e->storedName) : Format("%d", value);
}
std::string CaptionIn(std::span<const TOptionEntry> table, unsigned value) {
    const TOptionEntry* e = Find(table, value);
    return e ? _(e->caption) : std::string();
}
template <class E> uint32_t FlagsIn(std::span<const TOptionEntry> table, EnumSet<E> options) {
    uint32_t flags = 0;
    for (unsigned i = 0; i < table.size(); ++i)
        if (options.Contains(static_cast<E>(i))) flags |= table[i].streamFlag;
    return flags;
}

} // namespace

std::string StoredName(TBassOption value) { return NameIn(kBassOptions, value); }
std::string StoredName(TBassNativePlaybackDeviceOption value) {
    return NameIn(kPlaybackDeviceOptions, value);
}
std::string StoredName(TBassNativeRecordDeviceOption value) {
    return NameIn(kRecordDeviceOptions, value);
}
std::string StoredName(TBassNativePlaybackDeviceMode value) {
    return NameIn(kPlaybackDeviceModes, value);
}

std::string Caption(TBassOption value) { return CaptionIn(kBassOptions, value); }
std::string Caption(TBassNativePlaybackDeviceOption value) {
    return CaptionIn(kPlaybackDeviceOptions, value);
}
std::string Caption(TBassNativeRecordDeviceOption value) {
    return CaptionIn(kRecordDeviceOptions, value);
}
std::string Caption(TBassNativePlaybackDeviceMode value) {
    std::string caption = CaptionIn(kPlaybackDeviceModes, value);
    return caption.empty() ? StoredName(value) : caption;
}

uint32_t BassOptionsToStreamFlags(TBassOptions options) { return FlagsIn(kBassOptions, options); }
uint32_t PlaybackDeviceOptionsToStreamFlags(TBassNativePlaybackDeviceOptions options) {
    return FlagsIn(kPlaybackDeviceOptions, options);
}

std::string SpeakerPairCaption(int32_t index) {
    switch (index) {
    case 0: return _("default");
    case 1: return _("front (1/2)");
    case 2: return _("rear (3/4)");
    case 3: return _("sub/center (5/6)");
    default: return Format("%d/%d", 2 * index - 1, 2 * index);
    }
}

uint32_t SpeakerFlags(int32_t index) {
    if (index < 0 || index >= 128) throw ERangeError("Range check error");
    return static_cast<uint32_t>(index) << 24;
}

} // namespace kestrova
