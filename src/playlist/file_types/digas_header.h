#pragma once
// The cue markers of a DigAS "MusiFile" header: version "Digas Ver  1.00", a cue block and a
// marker list of 44-byte records (position in MPEG frames, marker type). Every count and
// position read from the file is checked against its size.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

struct TDigasMarker {
    int32_t Frame = 0; // MPEG frames from the start of the audio
    uint16_t Type = 0; // 1-3: ramps, 4: outro
};

// The markers of the file; empty when it is no DigAS file of that version or has no cue block.
// Raises EInOutError when a count or position points past the end of the file.
std::vector<TDigasMarker> ReadDigasMarkers(const std::string& iFilename);

} // namespace kestrova
