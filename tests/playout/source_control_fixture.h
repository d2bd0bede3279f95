#pragma once
// The source control tests' world: a manual clock installed before the instance, the playlist
// library's items, the test device "TEST:1" building silence in the instance's device list, and
// an observer queue that records what the controls post.

#include "core/audio_device_list.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/message_queue.h"
#include "playlist/playlist_registration.h"
#include "playlist/silence_playlist_item.h"
#include "playout/base_source_control.h"
#include "support/recording_action_list.h"
#include "support/silent_sources.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

struct TPosted {
    std::string type;
    std::vector<TVariant> data;
};

class SourceControlFixture : public ::testing::Test {
protected:
    // 2026-03-02 08:00:00 local time at tick 1000.
    static constexpr int64_t kStartTick = 1000;

    void SetUp() override {
        SetClock(&clock);
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlaylistCreators(*factory);
        InstallRecordingActionLists(*factory);
        instance->SetFactory(factory.get());
        instance->SetDefaultFadeDuration(5.0);
        instance->SetEndMonDuration(10.0);
        device = MakeRef<TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        BuildSilenceOn(*device, Inst());
        devices = New<TPlaybackDeviceList>(Inst());
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) { Record(m); });
        // The instance's own messages (sender 0) are broadcast; both queues deliver in the
        // dispatcher's one order, so the record keeps it.
        instanceObserver = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        instanceObserver->SetCatchAll(true);
        instanceObserver->SetOnMessage([this](const TMessageRef& m) {
            if (m->GetSender() == 0 && m->GetMessageType().starts_with("INSTANCE_")) Record(m);
        });
    }

    void TearDown() override {
        ClearPosted(); // the posts may hold items
        observer.reset();
        instanceObserver.reset();
        instance->ReleaseParts();
        devices = nullptr;
        device = nullptr;
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance->SetFactory(nullptr);
        factory.reset();
        instance = nullptr;
        SetClock(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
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

    // Advances in steps of stepMs until totalMs have passed.
    void Advance(int64_t totalMs, int64_t stepMs = 500) {
        for (int64_t done = 0; done < totalMs; done += stepMs)
            clock.Advance(std::min(stepMs, totalMs - done));
        clock.WaitUntilSettled();
    }
    // Everything posted so far, once every thread on the clock waits again.
    std::vector<TPosted> Posted() {
        clock.WaitUntilSettled();
        std::lock_guard guard(m_lock);
        return m_posted;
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
        std::lock_guard guard(m_lock);
        m_posted.clear();
    }

    TManualClock clock{TDateTime(46083.0 + 8.0 / 24), kStartTick}; // first: destroyed last
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TFakePlaybackDevice> device;
    TRef<TPlaybackDeviceList> devices;
    std::unique_ptr<TDefaultMessageQueue> observer;
    std::unique_ptr<TDefaultMessageQueue> instanceObserver;

private:
    void Record(const TMessageRef& m) {
        TPosted posted{m->GetMessageType(), {}};
        for (int32_t i = 0; i < m->GetDataCount(); ++i) posted.data.push_back(m->GetData(i));
        std::lock_guard guard(m_lock);
        m_posted.push_back(std::move(posted));
    }

    std::mutex m_lock;
    std::vector<TPosted> m_posted;
};

} // namespace kestrova::test
