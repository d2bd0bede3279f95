#pragma once
// The audio tests' world: a manual clock installed before the instance (so its dispatcher runs
// on it), a factory making recording action lists and the playlist library's dummy items, an
// observer queue that records what sources post, and cueable items.

#include "core/clock.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "core/message_queue.h"
#include "playlist/cue_data/cue_data.h"
#include "playlist/cue_data/marker_cue_data_item.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/cueable_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/recording_action_list.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

// A cueable item of the playlist library under a class of the tests.
class TAudioTestItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TAudioTestItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "AudioTestCueable"; }
};
inline KESTROVA_CLASS_IMPL(TAudioTestItem)

// A message as the observer received it.
struct TReceived {
    std::string type;
    TObjectID sender = 0;
    std::vector<TVariant> data;
};

class TAudioFixture : public ::testing::Test {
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
        item = NewItem();
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) {
            TReceived received{m->GetMessageType(), m->GetSender(), {}};
            for (int32_t i = 0; i < m->GetDataCount(); ++i) received.data.push_back(m->GetData(i));
            std::lock_guard guard(m_receivedLock);
            m_received.push_back(std::move(received));
        });
    }

    void TearDown() override {
        item = nullptr;
        observer.reset();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance->SetFactory(nullptr);
        factory.reset();
        instance = nullptr;
        SetClock(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    std::vector<TRecordedPlay> Plays() { return instance->Logger().Plays(); }

    // Everything observed so far, once every thread on the clock waits again.
    std::vector<TReceived> Received() {
        clock.WaitUntilSettled();
        return ReceivedNow();
    }
    // Everything observed so far, without waiting.
    std::vector<TReceived> ReceivedNow() {
        std::lock_guard guard(m_receivedLock);
        return m_received;
    }
    // The types observed, without the change notifications.
    std::vector<std::string> Notifications() {
        clock.WaitUntilSettled();
        return NotificationsNow();
    }
    std::vector<std::string> NotificationsNow() {
        std::vector<std::string> types;
        for (const auto& m : ReceivedNow())
            if (m.type != "CHANGE") types.push_back(m.type);
        return types;
    }
    void ClearReceived() {
        clock.WaitUntilSettled();
        std::lock_guard guard(m_receivedLock);
        m_received.clear();
    }
    // Advances in steps of stepMs until totalMs have passed.
    void AdvanceInSteps(int64_t totalMs, int64_t stepMs) {
        for (int64_t done = 0; done < totalMs; done += stepMs) clock.Advance(std::min(stepMs, totalMs - done));
    }

    TRef<TAudioTestItem> NewItem(TTimeValue duration = 60) {
        auto item = New<TAudioTestItem>(Inst());
        item->SetDuration(duration);
        return item;
    }
    TRef<IPlaylistItem> NewPlainItem() {
        return TRef<IPlaylistItem>(New<TDummyPlaylistItem>(Inst()).get());
    }
    TRef<ICueDataItem> Marker(TTimeValue position, TCuePositionType type = ptStartNext) {
        return TRef<ICueDataItem>(New<TMarkerCueDataItem>(Inst(), position, type).get());
    }
    TRef<ICueData> CueList(const std::vector<TRef<ICueDataItem>>& items) {
        auto list = New<TCueData>(Inst());
        for (const auto& item : items) list->Add(TRef<IInterface>(item.get()));
        return TRef<ICueData>(list.get());
    }
    template <class TSource> void Observe(const TRef<TSource>& source) {
        source->AddObserver(observer->Handle());
    }

    TManualClock clock{TDateTime(46083.0 + 8.0 / 24), kStartTick}; // first: destroyed last
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    std::unique_ptr<TDefaultMessageQueue> observer;
    TRef<TAudioTestItem> item; // a 60 s cueable item for sources that need one

private:
    std::mutex m_receivedLock;
    std::vector<TReceived> m_received;
};

} // namespace kestrova::test
