#pragma once
// What the audio device pages' tests share: an instance with a sound manager, playback and record
// device lists and a module list, and the page's module (StartModule), all let go in the reverse
// order after each test.

#include "audio/audio_registration.h"
#include "core/audio_device_list.h"
#include "core/client_list.h"
#include "core/module_list.h"
#include "playlist_gui_fixture.h"
#include "sound/bass_manager.h"

#include <mutex>

namespace kestrova::test {

class TAudioPageBassManager final : public TRefCounted, public IBassManager {
public:
    TBassOptions GetOptions() override { return {}; }
    void AcquireRecordDevice(int32_t) override {}
    void ReleaseRecordDevice(int32_t) override {}
    TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() override { return nullptr; }
};

template <class TPageModule> class AudioDevicePageFixture : public PlaylistGuiFixture {
protected:
    void SetUp() override {
        PlaylistGuiFixture::SetUp();
        static std::once_flag registered;
        std::call_once(registered, [] { RegisterAudioLibrary(); });
        clients = TRef<TClientList>(new TClientList());
        clients->AddStrong(TRef<IInterface>(static_cast<IBassManager*>(new TAudioPageBassManager())));
        instance->SetClients(TRef<IClientList>(clients.get()));
        playback = New<TPlaybackDeviceList>(Inst());
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(playback.get()));
        records = New<TRecordDeviceList>(Inst());
        instance->SetRecordDevices(TRef<IRecordDeviceList>(records.get()));
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }
    void TearDown() override {
        if (module) module->Finalize();
        module = nullptr;
        playback->Clear();
        records->Clear();
        FinalizeOtherModules();
        instance->SetModules(nullptr);
        instance->SetPlaybackDevices(nullptr);
        instance->SetRecordDevices(nullptr);
        instance->SetClients(nullptr);
        modules = nullptr;
        playback = nullptr;
        records = nullptr;
        clients = nullptr;
        PlaylistGuiFixture::TearDown();
    }
    // Modules a test added beside the page's own end here, while the device lists still exist.
    virtual void FinalizeOtherModules() {}
    void StartModule(bool initialize = true) {
        module = New<TPageModule>(Inst());
        modules->Add(TRef<IModule>(module.get()));
        if (initialize) module->Initialize();
    }

    TRef<TClientList> clients;
    TRef<TPlaybackDeviceList> playback;
    TRef<TRecordDeviceList> records;
    TRef<TModuleList> modules;
    TRef<TPageModule> module;
};

} // namespace kestrova::test
