#pragma once
// The players' world: the source controls' world (manual clock, silence items, "TEST:1") plus
// "TEST:2" as the PFL output, the regions "Common" and "North", a real audio device
// configuration and a real remote controller. Players are test kinds owned by the fixture.

#include "core/audio_device_config.h"
#include "core/ini_file_configuration.h"
#include "core/remote_controller.h"
#include "core/strings_adapter.h"
#include "playout/on_air_source_control.h"
#include "source_control_fixture.h"
#include "support/test_files.h"
#include "test_player_control.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace kestrova::test {

// A read on another thread, started while the test holds a lock the read needs.
class TBlockedReader {
public:
    explicit TBlockedReader(std::function<void()> read)
        : m_thread([this, read = std::move(read)] {
              read();
              m_done = true;
          }) {}
    ~TBlockedReader() {
        if (m_thread.joinable()) m_thread.join();
    }
    // True while the read has not got through, given time to do so if nothing held it.
    bool StillWaiting() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !m_done;
    }
    // Waits for the read; true once it got through.
    bool Finish() {
        m_thread.join();
        return m_done;
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class PlayerFixture : public SourceControlFixture {
protected:
    void SetUp() override {
        SourceControlFixture::SetUp();
        pflDevice = MakeRef<TFakePlaybackDevice>("TEST:2", TPlaybackDeviceCapabilities{}, "Test 2");
        BuildSilenceOn(*pflDevice, Inst());
        devices->Add(TRef<IInterface>(pflDevice.get()));
        auto regions = TStringsAdapter::Create();
        regions->Add("Common")->Add("North");
        instance->SetRegions(regions);
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        deviceConfig = New<TAudioDeviceConfig>(Inst());
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer0_PFL", "TEST:2");
        deviceConfig->SetSingleAssignment(adtPlayback, "TestPlayer1_PFL", "TEST:2");
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        remotes = New<TRemoteController>(Inst());
        instance->SetRemoteController(TRef<IRemoteController>(remotes.get()));
    }

    void TearDown() override {
        clock.WaitUntilSettled();
        players.clear();
        clock.WaitUntilSettled();
        remotes = nullptr;
        deviceConfig = nullptr;
        pflDevice = nullptr;
        SourceControlFixture::TearDown();
    }

    // A new player (index 0 unless said) observed by the recording queue.
    TTestPlayerControl& NewPlayer(int32_t index = 0) {
        players.push_back(NewPlayerControl<TTestPlayerControl>(Inst(), index));
        TTestPlayerControl& player = *players.back();
        player.AddObserver(observer->Handle());
        return player;
    }
    // A player holding a loaded 180 s item (or the one given).
    TTestPlayerControl& LoadedPlayer(TRef<IPlaylistItem> item = nullptr) {
        TTestPlayerControl& player = NewPlayer();
        player.LoadItem(item ? item : Silence(180), false);
        clock.WaitUntilSettled();
        return player;
    }
    TTestPlayerControl& PlayingPlayer(TRef<IPlaylistItem> item = nullptr) {
        TTestPlayerControl& player = LoadedPlayer(std::move(item));
        player.DoStart();
        clock.WaitUntilSettled();
        return player;
    }

    // A 180 s item titled "X" that target fails to build with "cannot open X".
    TRef<IPlaylistItem> FailingOn(TFakePlaybackDevice& target) {
        TRef<IPlaylistItem> item = Silence(180);
        item->SetTitle("X");
        target.FailingTitles["X"] = "cannot open X";
        return item;
    }

    // For what happens off the clock (the loader thread): true once condition holds, checked
    // whenever the clock's program has settled, for at most 5 s of real time.
    bool Eventually(const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < 5000; ++attempt) {
            clock.WaitUntilSettled();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits until the build on the loader thread has reached the device.
    void WaitForBuildCall(TFakePlaybackDevice& target, size_t calls = 1) {
        while (target.CallCount() < calls) std::this_thread::yield();
        clock.WaitUntilSettled();
    }

    // The messages of a player's own vocabulary, in order (the source controls' are left out).
    std::vector<TPosted> PlayerPosts() {
        static const std::set<std::string> kPlayerTypes = {
            "PLAYERCONTROL_STATECHANGE", "PLAYERCONTROL_START",   "PLAYERCONTROL_STOP",
            "PLAYERCONTROL_EOFWARNING",  "PLAYERCONTROL_PFLON",   "PLAYERCONTROL_PFLOFF",
            "PLAYERCONTROL_CHANGE",      "PLAYERCONTROL_ITEMCHANGE", "LEVELINFO_CHANGE", "CHANGE"};
        std::vector<TPosted> posts;
        for (auto& posted : Posted())
            if (kPlayerTypes.count(posted.type)) posts.push_back(posted);
        return posts;
    }
    std::vector<std::string> PlayerEvents() {
        std::vector<std::string> types;
        for (const auto& posted : PlayerPosts()) types.push_back(posted.type);
        return types;
    }
    int CountOf(const std::string& type) {
        int count = 0;
        for (const auto& posted : Posted()) count += posted.type == type;
        return count;
    }

    static TRef<TTestSilenceSource> SilenceOf(const TRef<ISourceControl>& control) {
        return TRef<TTestSilenceSource>(dynamic_cast<TTestSilenceSource*>(control->GetSource().get()));
    }

    TTempFolder folder;
    TRef<TFakePlaybackDevice> pflDevice;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TRemoteController> remotes;
    std::vector<TPlayerControlPtr<TTestPlayerControl>> players;
};

} // namespace kestrova::test
