#pragma once
// The audio sources the playlist items wrap around a device's sources, or make without a
// device. Their classes live in the audio library above this one, which fills these hooks from
// its registration function at start-up; tests install doubles. An empty hook raises naming the
// source it would have made. Process-wide, like the factory's default creators.

#include "core/contracts/audio_source.h"
#include "core/contracts/client_list.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"

#include <functional>

namespace kestrova {

struct TAudioSourceHooks {
    using TInstance = const TInstanceRef&;
    using TItem = const TRef<IPlaylistItem>&;

    // A source that runs for iDuration seconds and passes start, stop, fades, position, volume
    // and options to iSource (ending it when the time is up).
    std::function<TRef<IAudioSource>(TInstance, const TRef<IAudioSource>& iSource,
                                     TTimeValue iDuration, TItem iItem)>
        CreateSlaveForSource;
    // The same over every source of iSources (each an IAudioSource), started and faded together.
    std::function<TRef<IAudioSource>(TInstance, const TInterfaceList& iSources,
                                     TTimeValue iDuration, TItem iItem)>
        CreateSlaveForSources;
    // Silence without end for iItem; a fade-out ends it when the fade duration has passed.
    std::function<TRef<IAudioSource>(TInstance, TItem iItem)> CreateInfiniteSilence;
};

// Replaces the hooks; the audio library calls it once at start-up.
void InstallAudioSourceHooks(TAudioSourceHooks iHooks);
// A copy of the installed hooks, taken under their lock.
TAudioSourceHooks GetAudioSourceHooks();

// Each raises Exception naming the missing source when its hook is empty.
TRef<IAudioSource> CreateSlaveAudioSource(const TInstanceRef& iInstance,
                                          const TRef<IAudioSource>& iSource, TTimeValue iDuration,
                                          const TRef<IPlaylistItem>& iItem);
TRef<IAudioSource> CreateSlaveAudioSource(const TInstanceRef& iInstance,
                                          const TInterfaceList& iSources, TTimeValue iDuration,
                                          const TRef<IPlaylistItem>& iItem);
TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TInstanceRef& iInstance,
                                                    const TRef<IPlaylistItem>& iItem);

} // namespace kestrova
