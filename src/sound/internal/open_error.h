#pragma once
// How FFmpeg's open and read errors become the sound layer's error codes.

#include <cstdint>

namespace kestrova::sound::internal {

// An error of reading a stream that was opened: what the decoder found in it.
int32_t FormatError(int averror);
// An error of opening or reading a network stream.
int32_t NetworkError(int averror);

} // namespace kestrova::sound::internal
