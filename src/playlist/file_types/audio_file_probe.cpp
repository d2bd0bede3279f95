/*
 * Keeps the process-wide probe behind a mutex; callers get their own shared_ptr, so a probe
 * replaced meanwhile lives until they let go.
 */
#include "playlist/file_types/audio_file_probe.h"

#include <mutex>

namespace kestrova {

namespace {
std::mutex theProbeLock;
std::shared_ptr<IAudioFileProbe> theProbe;
} // namespace

void SetAudioFileProbe(std::shared_ptr<IAudioFileProbe> iProbe) {
    std::lock_guard lock(theProbeLock);
    theProbe = std::move(iProbe);
}

std::shared_ptr<IAudioFileProbe> GetAudioFileProbe() {
    std::lock_guard lock(theProbeLock);
    return theProbe;
}

} // namespace kestrova
