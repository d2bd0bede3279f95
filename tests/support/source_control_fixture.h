#pragma once
// The source control tests' world: the instance on a manual clock, the playlist
// library's items, the test device "TEST:1" building silence in the instance's device list, and
// an observer queue that records what the controls post.

#include "core/audio_device_list.h"
#include "core/message_queue.h"
#include "playlist/playlist_registration.h"
#include "playlist/silence_playlist_item.h"
#include "playout/base_source_control.h"
#include "support/instance_fixture.h"
#include "support/message_recorder.h"
#include "support/recording_action_list.h"
#include "support/silent_sources.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

// What the controls posted, as the recorder keeps it.
using TPosted = TReceived;

class SourceControlFixture : public TInstanceFixture {
protected:
    void SetUp() override {
        TInstanceFixture::SetUp();
        instance->SetDefaultFadeDuration(5.0);
        instance->SetEndMonDuration(10.0);
        device = MakeRef<TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        BuildSilenceOn(*device, Inst());
        devices = New<TPlaybackDeviceList>(Inst());
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) { m_recorder.Record(m); });
        // The instance's own messages (sender 0) are broadcast; both queues deliver in the
        // dispatcher's one order, so the record keeps it.
        instanceObserver = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        instanceObserver->SetCatchAll(true);
        instanceObserver->SetOnMessage([this](const TMessageRef& m) {
            if (m->GetSender() == 0 && m->GetMessageType().starts_with("INSTANCE_")) m_recorder.Record(m);
        });
    }

    void TearDown() override {
        ClearPosted(); // the posts may hold items
        observer.reset();
        instanceObserver.reset();
        instance->ReleaseParts();
        devices = nullptr;
        device = nullptr;
        TInstanceFixture::TearDown();
    }

    void RegisterCreators(TFactory& target) override {
        RegisterPlaylistCreators(target);
        InstallRecordingActionLists(target);
    }

    TRef<IPlaybackDevice> Device() { return TRef<IPlaybackDevice>(device.get()); }

    // A silence item of duration seconds with the given cue positions.
    TRef<IPlaylistItem> Silence(TTimeValue duration = 180,
                                std::vector<std::pair<TCuePositionType, TTimeValue>> cues = {}) {
        TRef<IPlaylistItem> item(New<TSilencePlaylistItem>(Inst()).get());
        item->SetDuration(duration);
        for (auto [type, position] : cues) item->SetCuePosition(type, position);
        return item;
    }
    template <class T = TBaseSourceControl> TRef<T> Control(const TRef<IPlaylistItem>& item) {
        TRef<T> control = T::Create(Inst(), item, Device(), nullptr);
        control->AddObserver(observer->Handle());
        return control;
    }

    // Advances in steps of stepMs until totalMs have passed and the program settled.
    void Advance(int64_t totalMs, int64_t stepMs = 500) {
        AdvanceInSteps(totalMs, stepMs);
        clock.WaitUntilSettled();
    }
    // Everything posted so far, once every thread on the clock waits again.
    std::vector<TPosted> Posted() {
        clock.WaitUntilSettled();
        return m_recorder.Received();
    }
    // The types posted, without the change messages.
    std::vector<std::string> Events() {
        std::vector<std::string> types;
        for (const auto& posted : Posted())
            if (posted.type != "SOURCECONTROL_CHANGE") types.push_back(posted.type);
        return types;
    }
    // The data of the posts of one type.
    std::vector<std::vector<TVariant>> DataOf(const std::string& type) {
        std::vector<std::vector<TVariant>> data;
        for (const auto& posted : Posted())
            if (posted.type == type) data.push_back(posted.data);
        return data;
    }
    void ClearPosted() {
        clock.WaitUntilSettled();
        m_recorder.Clear();
    }

    TRef<TFakePlaybackDevice> device;
    TRef<TPlaybackDeviceList> devices;
    std::unique_ptr<TDefaultMessageQueue> observer;
    std::unique_ptr<TDefaultMessageQueue> instanceObserver;

private:
    TRecorder m_recorder;
};

} // namespace kestrova::test
