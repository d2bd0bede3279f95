/*
 * Holds one process-wide set of factory functions and routes each source request to the matching
 * one. A request copies the set under the lock, picks its slot and calls it with the lock
 * released. A hook may therefore request another source itself without deadlocking.
 */
#include "playlist/audio_source_hooks.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <mutex>

namespace kestrova {

namespace {

// Built on first use, so a caller that runs during static initialisation of another source file
// still finds a working lock.
std::mutex& HooksLock() {
    static std::mutex lock;
    return lock;
}

TAudioSourceHooks& Hooks() {
    static TAudioSourceHooks hooks;
    return hooks;
}

template <class F> F Hook(F TAudioSourceHooks::*slot, const char* name) {
    F hook = GetAudioSourceHooks().*slot;
    if (!hook)
        throw ELogicError(Format(_("No library has registered the audio source %s."), name));
    return hook;
}

} // namespace

void InstallAudioSourceHooks(TAudioSourceHooks iHooks) {
    std::lock_guard lock(HooksLock());
    Hooks() = std::move(iHooks);
}

TAudioSourceHooks GetAudioSourceHooks() {
    std::lock_guard lock(HooksLock());
    return Hooks();
}

TRef<IAudioSource> CreateSlaveAudioSource(const TInstanceRef& iInstance,
                                          const TRef<IAudioSource>& iSource, TTimeValue iDuration,
                                          const TRef<IPlaylistItem>& iItem) {
    return Hook(&TAudioSourceHooks::CreateSlaveForSource, "TSlaveAudioSource")(
        iInstance, iSource, iDuration, iItem);
}

TRef<IAudioSource> CreateSlaveAudioSource(const TInstanceRef& iInstance,
                                          const TInterfaceList& iSources, TTimeValue iDuration,
                                          const TRef<IPlaylistItem>& iItem) {
    // Reports the same name as the single-source overload, so the error text does not tell which
    // of the two slots is empty.
    return Hook(&TAudioSourceHooks::CreateSlaveForSources, "TSlaveAudioSource")(
        iInstance, iSources, iDuration, iItem);
}

TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TInstanceRef& iInstance,
                                                    const TRef<IPlaylistItem>& iItem) {
    return Hook(&TAudioSourceHooks::CreateInfiniteSilence, "TInfiniteSilenceAudioSource")(
        iInstance, iItem);
}

} // namespace kestrova
