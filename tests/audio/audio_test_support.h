#pragma once
// The audio tests' world: the instance on a manual clock, a factory making recording action
// lists and the playlist library's dummy items, an observer queue that records what sources
// post, and cueable items.

#include "core/factory_class_adapter.h"
#include "core/message_queue.h"
#include "playlist/cue_data/cue_data.h"
#include "playlist/cue_data/marker_cue_data_item.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/cueable_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/instance_fixture.h"
#include "support/message_recorder.h"
#include "support/recording_action_list.h"

#include <memory>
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

class TAudioFixture : public TInstanceFixture {
protected:
    void SetUp() override {
        TInstanceFixture::SetUp();
        item = NewItem();
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) { m_recorder.Record(m); });
    }

    void TearDown() override {
        item = nullptr;
        observer.reset();
        TInstanceFixture::TearDown();
    }

    void RegisterCreators(TFactory& target) override {
        RegisterPlaylistCreators(target);
        InstallRecordingActionLists(target);
    }

    std::vector<TRecordedPlay> Plays() { return instance->Logger().Plays(); }

    // Everything observed so far, once every thread on the clock waits again.
    std::vector<TReceived> Received() {
        clock.WaitUntilSettled();
        return ReceivedNow();
    }
    // Everything observed so far, without waiting.
    std::vector<TReceived> ReceivedNow() { return m_recorder.Received(); }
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
        m_recorder.Clear();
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

    std::unique_ptr<TDefaultMessageQueue> observer;
    TRef<TAudioTestItem> item; // a 60 s cueable item for sources that need one

private:
    TRecorder m_recorder;
};

} // namespace kestrova::test
