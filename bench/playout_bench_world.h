#pragma once
// What the playout benchmarks share: a test instance with the playlist and playout creators, the
// silent test device and one playout playlist. No Qt: the GUI benchmarks add
// offscreen_bench_main.h.

#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "playlist/playlist_registration.h"
#include "playlist/silence_playlist_item.h"
#include "playout/playback_control.h"
#include "playout/playout_registration.h"
#include "support/fake_playback_device.h"
#include "support/silent_sources.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <chrono>
#include <memory>
#include <thread>

namespace kestrova::bench {

struct TPlayoutBenchWorld {
    // skin: the text of "skin.ini", written before the configuration is read.
    explicit TPlayoutBenchWorld(const std::string& skin = {}) {
        if (!skin.empty())
            test::WriteBytes(folder.Path() + "/skin.ini", skin);
        instance = test::NewTestInstance();
        TInstanceRef inst(instance.get());
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlaylistCreators(*factory);
        RegisterPlayoutCreators(*factory);
        instance->SetFactory(factory.get());
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        device = MakeRef<test::TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        test::BuildSilenceOn(*device, inst);
        devices = New<TPlaybackDeviceList>(inst);
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        deviceConfig = New<TAudioDeviceConfig>(inst);
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        control = New<TPlaybackControl>(inst, 0);
        control->SetPrebufferCount(0);
    }
    // The windows that show the playlist go first (the caller frees them).
    ~TPlayoutBenchWorld() {
        control = nullptr;
        instance->ReleaseParts();
        deviceConfig = nullptr;
        devices = nullptr;
        device = nullptr;
        instance->WaitUntilSoleReference(5000);
        instance->SetFactory(nullptr);
    }
    TInstanceRef Inst() const { return TInstanceRef(instance.get()); }
    // A silence item of the playlist's instance.
    TRef<IPlaylistItem> Silence(TTimeValue duration, const std::string& title) {
        TRef<IPlaylistItem> item(New<TSilencePlaylistItem>(Inst()).get());
        item->SetDuration(duration);
        item->SetTitle(title);
        return item;
    }
    // Loads the playlist's item at index into the player and waits for the loader thread.
    void Load(int32_t player, int32_t index) {
        TOrdinaryPlayerControl& target = control->GetPlayer(player);
        target.LoadItem(control->GetItem(index), false);
        for (int wait = 0; wait < 500 && target.GetState() != psLoaded; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    test::TTempFolder folder;
    TRef<test::TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<test::TFakePlaybackDevice> device;
    TRef<TPlaybackDeviceList> devices;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TPlaybackControl> control;
};

} // namespace kestrova::bench
