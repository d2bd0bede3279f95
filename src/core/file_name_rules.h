#pragma once
// What the import of an audio file takes from the file's name: title, artists and year
// ("Artist - Title"), cue positions in tenths of a second ("Song [a-b-c-d]") and the external
// ID. Pure functions; the file item's import path applies their answers to the new item.

#include "core/date_time.h"
#include "core/instance_enums.h"
#include "core/item_enums.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// The four numbers of "[a-b-c-d]": cue in a, ramp 1 b, the end point c before the end, placed
// by d.
struct TFileNameCueNumbers {
    int32_t a = 0, b = 0, c = 0, d = 0;
    bool operator==(const TFileNameCueNumbers&) const = default;
};

struct TFileNameInfo {
    std::string Title;
    std::vector<std::string> Artists;
    std::string Year; // the item attribute named by the translated "Year"; empty for none
    std::optional<TFileNameCueNumbers> CueNumbers;
    std::string ExternalID; // with fioFilenameAsExternalID only
};

// Title and artists come from the name only with fioArtistTitleFromFilename; otherwise the
// title is the base name. Raises EConvertError for a cue number beyond 32 bits.
TFileNameInfo ParseFileName(const std::string& fileName, TFileImportOptions options);

struct TCuePlacement {
    TCuePositionType Type;
    TTimeValue Position;
    bool operator==(const TCuePlacement&) const = default;
};

// Cue in a/10, ramp 1 b/10; with a known duration and c > 0 the point duration - c/10 (not below
// 0) goes to Start Next for d = 0, Fade Out for d = 1..9, Cue Out for d = 10, nowhere else.
std::vector<TCuePlacement> PlaceFileNameCues(const TFileNameCueNumbers& numbers,
                                             TTimeValue duration);

// The cue positions the automatic detection is to find: Cue In, Fade Out and Cue Out less those
// the "~" of the file name already set; none when the name carried "[a-b-c-d]".
TCuePositionTypes AutoCueTypesAfterFileName(const TFileNameInfo& info, TCuePositionTypes tildeSet);

} // namespace kestrova
