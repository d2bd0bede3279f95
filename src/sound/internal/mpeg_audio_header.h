#pragma once
// The exact sample count of an MPEG audio file from its Xing/Info header: the frame count less
// the encoder delay and padding of a LAME header, as FFmpeg removes them while decoding.

#include <cstdint>

struct AVIOContext;

namespace kestrova::sound::internal {

// The count, or -1 when the file has no Xing/Info header with a frame count. Leaves the
// context's position where it was.
int64_t ReadXingSampleCount(AVIOContext* io);

} // namespace kestrova::sound::internal
