#pragma once
// Reading the tracks of a CUE sheet: each "TRACK nn AUDIO" line starts a track, whose "INDEX 01"
// gives its position and whose "TITLE" and "PERFORMER" lines give its title and artists. Lines
// before the first track (the album's) and every other line are ignored.

#include "core/contracts/cue_data.h"

#include <string>
#include <vector>

namespace kestrova {

// Raises EInOutError naming the file when it cannot be read.
std::vector<TRef<ITrackCueDataItem>> ReadCueSheetTracks(const TInstanceRef& iInstance,
                                                        const std::string& iFilename);

} // namespace kestrova
