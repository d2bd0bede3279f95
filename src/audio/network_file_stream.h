#pragma once
// A network file opened as a stream of the sound layer: only a stream of known length is a file.

#include "sound/sound.h"

#include <string>

namespace kestrova {

// The stream of iURL made with iFlags; 0 when it cannot be opened (the layer's error is set).
// EBassAudio "BASS_ChannelGetLength: error <code>" for a stream without a length (an endless
// one), which is freed again.
sound::HSTREAM OpenNetworkFile(const std::string& iURL, uint32_t iFlags);

} // namespace kestrova
