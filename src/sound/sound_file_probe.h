#pragma once
// The decoder's answer to the generic file-type handler's probe: a decoding stream over the
// item's IStream (no buffering, decode only) for its stream kind, exact length and raw tags.

#include "playlist/file_types/audio_file_probe.h"

namespace kestrova {

class TSoundFileProbe final : public IAudioFileProbe {
public:
    std::unique_ptr<IProbedAudioFile> Open(const TRef<IStream>& iStream) override;
};

// What the program's start-up calls once: installs the probe for the file-type handlers.
void RegisterSoundLibrary();

} // namespace kestrova
