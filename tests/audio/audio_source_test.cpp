/*
 * Drives the common behaviour of audio sources through a recording source that writes its Do and
 * Apply operations into a call list. The tests compare that list with the plays the instance's
 * logger recorded and the messages the fixture's observer queue received. Time comes from a manual
 * clock, so played times can be compared as exact values. Sources made by one test share the call
 * list, which is why tests with several cases clear it in between.
 */
#include "audio_test_support.h"
#include "recording_source.h"

#include <atomic>
#include <regex>
#include <thread>

namespace kestrova::test {

namespace {

class AudioSourceTest : public TAudioFixture {
protected:
    // Every source made here reports to the same observer queue, so a test that makes several has
    // to clear the received messages before it counts those of the next.
    TRef<TRecordingSource> NewSource(const TRef<IPlaylistItem>& item) {
        auto source = TRecordingSource::Create(Inst(), item, calls);
        Observe(source);
        return source;
    }
    TRef<TRecordingSource> NewSource() { return NewSource(TRef<IPlaylistItem>(NewItem().get())); }
    // Keeps either the start entries or the end entries of the log, in logged order.
    std::vector<TRecordedPlay> PlaysOf(bool start) {
        std::vector<TRecordedPlay> result;
        for (const auto& play : Plays())
            if (play.start == start) result.push_back(play);
        return result;
    }

    TCallLog calls = std::make_shared<std::vector<std::string>>();
};

// Accepts upper case hex digits in braces only. regex_match has to cover the whole text, so extra
// characters at either end fail.
bool IsBracedGUID(const std::string& text) {
    static const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    return std::regex_match(text, guid);
}

} // namespace

TEST_F(AudioSourceTest, StartTwicePlaysOnceUnderOneGUID) {
    auto item = NewItem();
    auto source = NewSource(TRef<IPlaylistItem>(item.get()));
    source->SetRegion(3);
    source->SetOptions({asoLogging});
    source->Start();
    // A Start while playing has to leave no trace: no second DoStart and no second log entry.
    source->Start();
    EXPECT_TRUE(source->GetIsPlaying());
    EXPECT_EQ(*calls, std::vector<std::string>{"DoStart"});
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].start);
    EXPECT_EQ(plays[0].item, item.get());
    EXPECT_EQ(plays[0].region, 3);
    EXPECT_TRUE(IsBracedGUID(plays[0].uniqueID)) << plays[0].uniqueID;
}

TEST_F(AudioSourceTest, OptionsDecideItemNotificationAndStartActions) {
    struct TCase {
        const char* what;
        TAudioSourceOptions options;
        std::vector<std::string> calls;
        size_t startLogs;
        size_t startRuns;
    };
    const TCase cases[] = {
        {"logging", {asoLogging}, {"ItemStarted(source)", "DoStart"}, 1, 0},
        {"action lists", {asoWorkActionLists}, {"DoStart"}, 0, 1},
        {"neither", {}, {"DoStart"}, 0, 0},
    };
    for (const auto& c : cases) {
        calls->clear();
        auto item = New<TNotifiedItem>(Inst());
        // Item and source write into one list, which makes their order visible: with logging,
        // ItemStarted has to come before DoStart.
        item->calls = calls;
        // The log keeps the entries of earlier cases, so only the growth counts. The second case
        // begins with the one start of the first and expects 1 - 1 = 0.
        const size_t logsBefore = PlaysOf(true).size();
        auto source = NewSource(TRef<IPlaylistItem>(item.get()));
        source->SetOptions(c.options);
        source->Start();
        EXPECT_EQ(*calls, c.calls) << c.what;
        EXPECT_EQ(PlaysOf(true).size() - logsBefore, c.startLogs) << c.what;
        const auto runs = AsyncRunsOf(item->GetStartActions());
        EXPECT_EQ(runs.size(), c.startRuns) << c.what;
        for (const auto& run : runs) EXPECT_EQ(run, std::make_pair(0, 0)) << c.what;
        EXPECT_TRUE(AsyncRunsOf(item->GetStopActions()).empty()) << c.what;
        // The source is still playing when it goes out of scope here; emptying the options first
        // keeps its end from being handled under those of the case.
        source->SetOptions({});
    }
}

TEST_F(AudioSourceTest, StopsOfASourceThatIsNotPlayingDoNothing) {
    auto source = NewSource();
    // Both options are on, so an end handled by mistake would show up in the log or among the stop
    // actions.
    source->SetOptions({asoLogging, asoWorkActionLists});
    source->Pause();
    source->Stop();
    source->FadeOut(2.0);
    EXPECT_TRUE(calls->empty());
    EXPECT_TRUE(Plays().empty());
    EXPECT_TRUE(AsyncRunsOf(source->GetItem()->GetStopActions()).empty());
}

TEST_F(AudioSourceTest, PauseLogsThePlayedTimeAndANewStartANewPlaying) {
    auto item = NewItem();
    auto source = NewSource(TRef<IPlaylistItem>(item.get()));
    source->SetRegion(2);
    source->SetOptions({asoLogging, asoWorkActionLists});
    // The clock counts milliseconds from 1000. Advancing by 2500 gives 3500 at the pause, and 3500
    // - 1000 is logged as 2.5 s.
    ASSERT_EQ(TickCount64(), 1000);
    source->Start();
    clock.Advance(2500);
    source->Pause();
    EXPECT_FALSE(source->GetIsPlaying());
    source->Start();

    auto plays = Plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_FALSE(plays[1].start);
    EXPECT_EQ(plays[1].item, item.get());
    EXPECT_EQ(plays[1].region, 2);
    // The end entry carries the ID of the start it belongs to, which is how the two are paired.
    // The start after the pause gets an ID of its own.
    EXPECT_EQ(plays[1].uniqueID, plays[0].uniqueID);
    EXPECT_DOUBLE_EQ(plays[1].playedTime, 2.5);
    EXPECT_TRUE(plays[2].start);
    EXPECT_NE(plays[2].uniqueID, plays[0].uniqueID);
    // The pause alone runs the stop actions; the second playing has not ended yet, so there is one
    // run.
    EXPECT_EQ(AsyncRunsOf(item->GetStopActions()), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(*calls, (std::vector<std::string>{"DoStart", "DoPause", "DoStart"}));
}

TEST_F(AudioSourceTest, NotificationsLeaveAfterTheBracketInTheirOrder) {
    auto source = NewSource();
    source->BeginUpdate();
    source->SetRegion(2);
    source->ReportEndOfFile();
    source->ReportCueItem(Marker(1.0, ptStartNext));
    // Received waits until the threads on the clock are idle, so an empty list means the messages
    // are held back and not merely late.
    EXPECT_TRUE(Received().empty());
    source->EndUpdate();

    auto received = Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].type, "CHANGE");
    EXPECT_EQ(received[0].data.at(0).AsLongWord(), 0xFFFFFFFFu);
    EXPECT_EQ(received[1].type, "AUDIOSOURCE_EOF");
    EXPECT_EQ(received[2].type, "AUDIOSOURCE_CUEDATA_MARKER");
    // The data of a marker message is its cue position type as a number, here that of ptStartNext.
    EXPECT_EQ(received[2].data.at(0).AsInteger(), 8);
    for (const auto& m : received) EXPECT_EQ(m.sender, source->GetObjectID()) << m.type;
    EXPECT_TRUE(calls->empty()) << "an end of a source that does not play stops nothing";
}

TEST_F(AudioSourceTest, SettersApplyOnlyNewValues) {
    struct TCase {
        const char* what;
        void (IAudioSource::*set)(float);
        float value;
        std::vector<std::string> calls;
    };
    // All four values start at 0, so setting 0 on a new source is no change. Setting -6 twice must
    // give one ApplyVolume(-6), from the first call.
    const TCase cases[] = {
        {"volume unchanged", &IAudioSource::SetVolume, 0, {}},
        {"amplification unchanged", &IAudioSource::SetAmplification, 0, {}},
        {"first tempo 0", &IAudioSource::SetTempo, 0, {}},
        {"first pitch 0", &IAudioSource::SetPitch, 0, {}},
        {"volume -6", &IAudioSource::SetVolume, -6, {"ApplyVolume(-6)"}},
        {"amplification -3", &IAudioSource::SetAmplification, -3, {"ApplyAmplification(-3)"}},
        {"tempo 4", &IAudioSource::SetTempo, 4, {"ApplyTempo(4)"}},
        {"pitch -1", &IAudioSource::SetPitch, -1, {"ApplyPitch(-1)"}},
    };
    for (const auto& c : cases) {
        // A new source for each case, since the comparison depends on the value set before.
        auto source = NewSource();
        IAudioSource& asSource = *source;
        (asSource.*c.set)(c.value);
        (asSource.*c.set)(c.value); // the same value again applies nothing
        EXPECT_EQ(*calls, c.calls) << c.what;
        calls->clear();
    }
    auto source = NewSource();
    source->SetVolume(-6);
    EXPECT_FLOAT_EQ(source->GetVolume(), -6);
}

TEST_F(AudioSourceTest, ResetSeeksToHookInOrCueInOfACueableItem) {
    auto cueable = NewItem();
    // The two positions differ so that a mix-up would show: Reset(true) seeks to the hook-in at 4,
    // Reset(false) to the cue-in at 1.5.
    cueable->SetCuePosition(ptHookIn, 4.0);
    cueable->SetCuePosition(ptCueIn, 1.5);
    auto source = NewSource(TRef<IPlaylistItem>(cueable.get()));
    source->Reset(true);
    source->Reset(false);
    EXPECT_EQ(*calls, (std::vector<std::string>{"DoSetPosition(4)", "DoSetPosition(1.5)"}));

    calls->clear();
    // An item that is not cueable has no such positions, so neither form of Reset seeks.
    auto plain = NewSource(NewPlainItem());
    plain->Reset(true);
    plain->Reset(false);
    EXPECT_TRUE(calls->empty());
}

TEST_F(AudioSourceTest, CueItemsReached) {
    // Walks through the position types by number, from ptCueIn to ptAnchor; each must give exactly
    // one marker message that carries its own number.
    for (int type = ptCueIn; type <= ptAnchor; ++type) {
        auto source = NewSource();
        ClearReceived();
        {
            // The inner block closes the bracket before the messages are read; while it is open
            // they are held back.
            TUpdateBracket bracket(source.get());
            source->ReportCueItem(Marker(2.0, static_cast<TCuePositionType>(type)));
        }
        auto received = Received();
        ASSERT_EQ(received.size(), 1u) << type;
        EXPECT_EQ(received[0].type, "AUDIOSOURCE_CUEDATA_MARKER");
        EXPECT_EQ(received[0].data.at(0).AsInteger(), type);
    }

    auto source = NewSource();
    ClearReceived();
    {
        TUpdateBracket bracket(source.get());
        source->ReportCueItem(TRef<ICueDataItem>(New<TEOFWarningCueDataItem>(Inst(), 3.0).get()));
    }
    // An end-of-file warning has a message type of its own and must not arrive as a marker as
    // well.
    EXPECT_EQ(Notifications(), std::vector<std::string>{"AUDIOSOURCE_CUEDATA_EOFWARNING"});
}

TEST_F(AudioSourceTest, TrackReachedIsLoggedAsADummyItemOnlyWithLogging) {
    auto item = NewItem();
    item->SetItemType(pitMusic);
    item->SetOptions({pioSkipInAutomation});
    auto track = New<TTrackCueDataItem>(Inst(), 12.0);
    track->SetTitle("T");
    track->GetArtists()->Add("A");
    track->GetArtists()->Add("B");

    auto source = NewSource(TRef<IPlaylistItem>(item.get()));
    source->SetRegion(1);
    {
        TUpdateBracket bracket(source.get());
        source->ReportCueItem(TRef<ICueDataItem>(track.get())); // without logging: nothing
        source->ReportCueItem(TRef<ICueDataItem>(New<TTrackCueDataItem>(Inst(), 1.0).get()));
    }
    EXPECT_TRUE(Plays().empty());

    source->SetOptions({asoLogging});
    {
        TUpdateBracket bracket(source.get());
        source->ReportCueItem(TRef<ICueDataItem>(track.get()));
    }
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].start);
    // The log gets a separate item: title and artists come from the track, with the artists joined
    // as "A/B", while type, options and region come from what is playing.
    EXPECT_NE(plays[0].item, item.get());
    EXPECT_EQ(plays[0].title, "T");
    EXPECT_EQ(plays[0].artists, "A/B");
    EXPECT_EQ(plays[0].itemType, pitMusic);
    EXPECT_EQ(plays[0].options, TPlaylistItemOptions{pioSkipInAutomation});
    EXPECT_EQ(plays[0].region, 1);
    EXPECT_TRUE(IsBracedGUID(plays[0].uniqueID));
    EXPECT_EQ(Notifications(), std::vector<std::string>{});

    source = nullptr; // not playing: its end logs nothing either
    EXPECT_EQ(Plays().size(), 1u) << "no StopLog follows a track";
}

TEST_F(AudioSourceTest, CueItemsAfterTheSourceIsClosedAreIgnored) {
    auto source = NewSource();
    // Logging is on so that the track below would be logged if the closed state did not prevent
    // it.
    source->SetOptions({asoLogging});
    source->MarkClosed();
    source->BeginUpdate();
    source->ReportCueItem(Marker(1.0));
    source->ReportCueItem(TRef<ICueDataItem>(New<TTrackCueDataItem>(Inst(), 1.0).get()));
    source->EndUpdate();
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(Plays().empty());
}

TEST_F(AudioSourceTest, FailuresOfTheBase) {
    auto source = New<TPlainSource>(Inst(), NewPlainItem());
    // Turns a call into the text of its exception. A call that does not throw gives "no
    // exception", so the comparison fails with a readable text.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { source->GetDuration(); }), "Source is not cueable");
    EXPECT_EQ(message([&] { source->GetPosition(); }), "Source is not cueable");
    EXPECT_EQ(message([&] { source->SetPosition(1); }), "Source is not cueable");
    EXPECT_EQ(message([&] { source->GetDynamicTitle(); }), "Source does not support dynamic titles.");
    EXPECT_EQ(message([&] { source->ChangeDevice(nullptr, nullptr); }), "ChangeDevice: not supported");
    EXPECT_FALSE(source->CanChangeDevice(nullptr, nullptr));
    EXPECT_FALSE(source->IsCueable());
}

TEST_F(AudioSourceTest, AFailingStartPassesItsErrorAndFreesTheLock) {
    auto source = NewSource();
    source->failStart = true;
    EXPECT_THROW(source->Start(), std::runtime_error);
    std::atomic<bool> answered{false};
    // Starts as true so that the false expected below can only be the answer of the other thread.
    bool playing = true;
    // The question comes from a second thread because the thread that called Start might be let
    // through a lock it still holds itself. The join also makes the plain bool readable here.
    std::thread other([&] {
        playing = source->GetIsPlaying();
        answered = true;
    });
    other.join(); // hangs here if the lock were still held
    EXPECT_TRUE(answered);
    EXPECT_FALSE(playing);
}

TEST_F(AudioSourceTest, SetCueDataKeepsTheItemsThatStay) {
    auto source = NewSource();
    auto a = Marker(1.0), b = Marker(2.0), c = Marker(3.0);
    source->SetCueData(CueList({a, b, c}));
    auto own = source->OwnCueData();
    ASSERT_EQ(own->GetCount(), 3);
    // The comparison below is with the items the source's own list held before, by address.
    // Dropping b moves the third item to index 1, but it must remain the same object.
    auto kept = own->GetItem(0), keptToo = own->GetItem(2);

    source->SetCueData(CueList({a, c}));
    ASSERT_EQ(own->GetCount(), 2);
    EXPECT_EQ(own->GetItem(0).get(), kept.get());
    EXPECT_EQ(own->GetItem(1).get(), keptToo.get());
}

TEST_F(AudioSourceTest, ASourceDroppedWhilePlayingEndsItsPlayingInTheLog) {
    auto item = NewItem();
    auto source = NewSource(TRef<IPlaylistItem>(item.get()));
    source->SetOptions({asoLogging, asoWorkActionLists});
    source->Start();
    clock.Advance(1200);
    // Emptied after the start, so that whatever is in the list later comes from dropping the
    // source.
    calls->clear();
    // Releases the test's reference while the source plays. The end must still be logged, with
    // 1200 ms as 1.2 s, but neither a stop operation nor the stop actions may run.
    source = nullptr;

    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_FALSE(plays[1].start);
    EXPECT_EQ(plays[1].uniqueID, plays[0].uniqueID);
    EXPECT_DOUBLE_EQ(plays[1].playedTime, 1.2);
    EXPECT_TRUE(calls->empty()) << "no stop operation runs at the end";
    EXPECT_TRUE(AsyncRunsOf(item->GetStopActions()).empty());
}

} // namespace kestrova::test
