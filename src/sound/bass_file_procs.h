#pragma once
// The four file procedures over the system's own IStream, handed to StreamCreateFileUser with
// the stream as user data. The caller keeps a reference to the stream while the handle lives.

#include "core/contracts/stream.h"
#include "sound/sound.h"

namespace kestrova {

// close: nothing (the stream is the caller's); length: GetSize; read: Read, where a length of
// 2^31 or more, a negative count or an exception is a read error (never an exception through
// the decoder); seek: Seek from the beginning, true exactly when the stream is then at offset.
const sound::TFileProcs& BassStreamFileProcs();

} // namespace kestrova
