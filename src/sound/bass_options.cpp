/*
 * Gives the audio options their captions and converts some of them, and the speaker pairs, to
 * stream flags. The flag functions return bits that can be combined with or; options without a
 * stream flag are ignored by them.
 */
#include "sound/bass_options.h"

#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/sound_constants.h"


namespace kestrova {

namespace {

template <class E> std::string CaptionOf(E value) {
    // The range check comes before the lookup; a negative value becomes a huge size_t and so
    // yields the empty string too.
    return static_cast<size_t>(value) < EnumCount<E>() ? EnumCaption(value) : std::string();
}

} // namespace

std::string Caption(TBassOption value) { return CaptionOf(value); }
std::string Caption(TBassNativePlaybackDeviceOption value) { return CaptionOf(value); }
std::string Caption(TBassNativeRecordDeviceOption value) { return CaptionOf(value); }
std::string Caption(TBassNativePlaybackDeviceMode value) {
    std::string caption = CaptionOf(value);
    return caption.empty() ? GetEnumNameWithoutPrefix(value) : caption;
}

uint32_t BassOptionsToStreamFlags(TBassOptions options) {
    return options.Contains(boStreamPrescan) ? sound::STREAM_PRESCAN : 0;
}

uint32_t PlaybackDeviceOptionsToStreamFlags(TBassNativePlaybackDeviceOptions options) {
    return (options.Contains(bnpdoSampleSoftware) ? sound::SAMPLE_SOFTWARE : 0) |
           (options.Contains(bnpdoSampleFloat) ? sound::SAMPLE_FLOAT : 0);
}

std::string SpeakerPairCaption(int32_t index) {
    switch (index) {
    case 0: return _("default");
    case 1: return _("front (1/2)");
    case 2: return _("rear (3/4)");
    case 3: return _("sub/center (5/6)");
    // From index 4 on the pair is computed: 4 gives 2 * 4 - 1 = 7 and 8.
    default: return Format("%d/%d", 2 * index - 1, 2 * index);
    }
}

uint32_t SpeakerFlags(int32_t index) {
    // The limit keeps the index within seven bits: 127 becomes 0x7F000000, leaving the top bit
    // clear.
    if (index < 0 || index >= 128) throw ERangeError("Range check error");
    return static_cast<uint32_t>(index) << 24;
}

} // namespace kestrova
