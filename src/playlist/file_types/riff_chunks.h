#pragma once
// The RIFF chunks TagLib does not hand out (it keeps chunk access to itself): the broadcast
// extension ("bext": description and originator) and the display text ("DISP"). Our own walk
// of the top-level chunk list of a WAV file, bounded by the stream's size.

#include "core/contracts/stream.h"

#include <optional>
#include <string>

namespace kestrova {

struct TBroadcastExtension {
    std::string Description; // the first 256 bytes, up to the first zero
    std::string Originator;  // the 32 bytes that follow
};

struct TRiffTexts {
    std::optional<TBroadcastExtension> Bext;
    std::optional<std::string> Display; // the text after the DISP chunk's 4-byte type
};

// Texts decode as UTF-8 when valid, else CP1252. Nothing found for a stream that is no RIFF file.
TRiffTexts ReadRiffTexts(const TRef<IStream>& iStream);

} // namespace kestrova
