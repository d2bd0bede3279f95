#pragma once
// The instance of the heard playout tests, started on a root folder as the headless program
// starts it (the audio module bringing the cards up, on the real clock), and ended so that what
// start-up installed for the whole process goes again: the other tests of the program meet the
// world they expect.

#include "audio/audio_registration.h"
#include "core/core_registration.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "core/standard_creators.h"
#include "playlist/file_types/audio_file_probe.h"
#include "playlist/playlist_registration.h"
#include "playout/playout_registration.h"
#include "sound/graph/sync_dispatcher.h"
#include "sound/sound_file_probe.h"

#include <string>

namespace kestrova::test {

inline TRef<TKestrovaInstance> StartHeadlessPlayoutInstance(const std::string& root) {
    RegisterCoreInterfaces();
    RegisterPlaylistLibrary();
    RegisterSoundLibrary();
    RegisterAudioLibrary();
    RegisterPlayoutLibrary();
    TModuleCatalogue catalogue;
    RegisterCoreModules(catalogue);
    RegisterPlaylistModules(catalogue);
    RegisterAudioModules(catalogue);
    TRef<TKestrovaInstance> instance = TInstanceData::Create<TKestrovaInstance>(root, "playout", catalogue);
    instance->Initialize();
    return instance;
}

inline void EndHeadlessPlayoutInstance(TRef<TKestrovaInstance>& ioInstance) {
    if (ioInstance) ioInstance->Finalize();
    sound::internal::TSyncDispatcher::Instance().WaitIdle();
    ioInstance = nullptr;
    RemoveDefaultCreators("playlist");
    RemoveDefaultCreators("playout");
    SetAudioFileProbe(nullptr);
}

} // namespace kestrova::test
