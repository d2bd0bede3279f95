// What reaches a playout playlist from its clocks: fixed-time items waited for and jumped to by
// the update thread, time corrections, live backtiming, scheduled events, and the threads'
// end with the playlist.

#include "automation_fixture.h"

#include <chrono>
#include <future>

#include <thread>

namespace kestrova::test {
namespace {

using PlaybackControlUpdateThreadTest = AutomationFixture;

// Twelve o'clock as a time of day.
const TDateTime kNoon(0.5);

class PlaybackControlFixedTimeTest : public AutomationFixture {
protected:
    void TearDown() override {
        a = nullptr;
        f = nullptr;
        AutomationFixture::TearDown();
    }
    // A of aDuration seconds without Start Next, then F hard fixed at 12:00:00, then G; the
    // program clock at 11:58:00 and A started.
    void PlayTowardsNoon(TTimeValue aDuration) {
        SetProgramClock(11, 58, 0);
        MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
        a = Append(Item("A", aDuration, -1));
        f = Append(Item("F", 30, -1));
        f->SetTiming(timHard);
        f->SetFixTime(kNoon);
        Append(Item("G"));
        control->AutomationPlay();
        clock.WaitUntilSettled();
        ASSERT_EQ(StateOfItem(a), pisPlaying);
    }
    // Milliseconds of F's start after 12:00:00.000 by the program clock.
    int64_t FStartAfterNoon() {
        auto starts = PostsOf("PLAYERCONTROL_START");
        for (const auto& start : starts)
            if (start.title == "F") return start.at - noonAt;
        return -1;
    }
    TRef<IPlaylistItem> a, f;
    const int64_t noonAt = 120000; // 11:58:00 + 2 min
};

TEST_F(PlaybackControlFixedTimeTest, LongWaitPlaysSilenceUntilTheJump) {
    PlayTowardsNoon(60);
    RunTo(60100, 10);
    ASSERT_EQ(StateOfItem(a), pisHistory);
    int waits = 0;
    for (const auto& entry : instance->Logger().Entries())
        if (entry.category == lcDebug && entry.message.starts_with("Infinite wait: ")) {
            ++waits;
            EXPECT_TRUE(entry.message.starts_with("Infinite wait: 12:00:00.000 vs. 11:59:00.")) << entry.message;
        }
    EXPECT_EQ(waits, 1);
    // The silence stands before F and plays.
    const int32_t silence = IndexOf(f) - 1;
    ASSERT_GE(silence, 0);
    TRef<IPlaylistItem> gap = control->GetItem(silence);
    EXPECT_TRUE(Supports<IInfiniteSilencePlaylistItem>(gap));
    EXPECT_EQ(StateOf(silence), pisPlaying);
    EXPECT_EQ(StateOfItem(f), pisNormal);

    RunTo(noonAt + 200, 10);
    const int64_t after = FStartAfterNoon();
    EXPECT_GE(after, 0);
    EXPECT_LE(after, 100);
    const int32_t gapPlayer = control->GetPlayerOfItem(gap);
    ASSERT_GE(gapPlayer, 0);
    EXPECT_EQ(control->GetPlayer(gapPlayer).GetState(), psFading);
    RunTo(noonAt + 5300);
    EXPECT_EQ(StateOfItem(gap), pisHistory);
    EXPECT_EQ(StateOfItem(f), pisPlaying);
}

TEST_F(PlaybackControlFixedTimeTest, ForceNextDuringTheSilenceStartsTheFixedItemAtOnce) {
    PlayTowardsNoon(60);
    RunTo(90000);
    ASSERT_EQ(StateOfItem(f), pisNormal);
    control->AutomationForceNext();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOfItem(f), pisPlaying);
    EXPECT_EQ(FStartAfterNoon(), 90000 - noonAt);
}

TEST_F(PlaybackControlFixedTimeTest, ShortWaitNeitherSleepsNorInsertsSilence) {
    PlayTowardsNoon(119.7);
    RunTo(119800, 10);
    ASSERT_EQ(StateOfItem(a), pisHistory);
    EXPECT_EQ(control->GetCount(), 3); // no silence
    EXPECT_EQ(StateOfItem(f), pisNormal);
    // The lock is free while the playlist waits.
    auto playing = std::async(std::launch::async, [&] { return control->GetAutomationPlaying(); });
    ASSERT_EQ(playing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(playing.get());
    RunTo(noonAt + 200, 10);
    const int64_t after = FStartAfterNoon();
    EXPECT_GE(after, 0);
    EXPECT_LE(after, 100);
}

TEST_F(PlaybackControlUpdateThreadTest, TimeCorrectionAndLiveBacktimingRunTheRoutine) {
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live backtiming" : "plain");
        // Players that load nothing on their own: a load finishing off the clock would run the
        // routine too, at whatever moment the machine's load lets it.
        const std::string players = "[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n";
        MakeAutomation((live ? "[Playlist0]\nPrebufferCount=0\nLiveBacktiming=on\n" : "[Playlist0]\nPrebufferCount=0\n") +
                           players,
                       false);
        AppendItems(2);
        clock.WaitUntilSettled();
        RunTo(1000);
        // Work the new items set off away from the clock may still run the routine on a loaded
        // machine: the count starts once the playlist has been quiet for a while.
        int32_t before = control->GetUpdateState();
        for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int32_t now = control->GetUpdateState();
            quiet = now == before ? quiet + 1 : 0;
            before = now;
        }
        RunTo(4000);
        EXPECT_EQ(control->GetUpdateState() - before, live ? 3 : 0);
        const int32_t corrected = control->GetUpdateState();
        instance->SetTimeCorrection(TDateTime(1.0 / 24));
        RunTo(4100);
        EXPECT_EQ(control->GetUpdateState() - corrected, 1);
        instance->SetTimeCorrection(TDateTime(0.0));
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

TEST_F(PlaybackControlUpdateThreadTest, ReleasingARunningPlaylistEndsItsThreads) {
    auto threadsNamed = [](const std::string& prefix) {
        int count = 0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::string name = ReadBytes(task.path().string() + "/comm");
            count += name.starts_with(prefix);
        }
        return count;
    };
    MakeAutomation();
    AppendItems(3);
    control->AutomationPlay();
    RunTo(40000);
    EXPECT_EQ(threadsNamed("TPlaybackContro"), 1);
    // Metadata of an entry still in the list when it goes.
    TRef<IActivePlaylistItemMetadata> kept = MetadataOf(control->GetCount() - 1);
    control = nullptr;
    clock.WaitUntilSettled();
    EXPECT_EQ(threadsNamed("TPlaybackContro"), 0);
    // Reports to no list any more: under the sanitizers a freed owner would show here.
    kept->SetState(pisHistory);
    EXPECT_EQ(kept->GetState(), pisHistory);
}

// Ten minutes of unattended playout with every thread of the playlist at work: the update
// thread, the prebuffer thread and the message thread. Run under ThreadSanitizer, this is the
// check that they share the playlist soundly.
TEST_F(PlaybackControlUpdateThreadTest, TenMinutesOfTwentyItemsOnTwoPlayers) {
    MakeAutomation("[Playlist0]\nMaxHistoryCount=3\n");
    AppendItems(20);
    LetPrebufferRun(3);
    t0 = clock.TickCount64();
    control->AutomationPlay();
    RunTo(600000);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::to_string(i + 1) + "@" + std::to_string(i * 28000) + "/" + std::to_string(i % 2));
    EXPECT_EQ(Starts(), expected);
    EXPECT_EQ(control->GetCount(), 3);
    for (int32_t i = 0; i < control->GetCount(); ++i) EXPECT_EQ(StateOf(i), pisHistory) << i;
    EXPECT_EQ(Titles(), "18,19,20");
    EXPECT_EQ(bin->GetCount(), 17);
    // Every item after the first two was prepared ahead and loaded with that preparation.
    for (int title = 3; title <= 20; ++title) {
        int builds = 0;
        for (const auto& call : device->Calls) builds += call.Item && call.Item->GetTitle() == std::to_string(title);
        EXPECT_EQ(builds, 1) << title;
    }
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Playlist 0 ran empty."});
}

class PlaybackControlEventsTest : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        AddEventsModule();
    }
    std::string Data(const std::string& name) { return std::string(KESTROVA_TEST_DATA_DIR) + "/" + name; }
    void UseEvents(const std::string& fileName) {
        WriteBytes(folder.File(fileName), ReadBytes(Data("events_noon.kve")));
    }
};

TEST_F(PlaybackControlEventsTest, EventsRunByMode) {
    for (bool automation : {true, false}) {
        SCOPED_TRACE(automation ? "automation" : "assist");
        TActionJournal::Clear();
        UseEvents("standard0.kve");
        SetProgramClock(11, 59, 58);
        MakeAutomation("[Playlist0]\nPrebufferCount=0\n", automation);
        ASSERT_TRUE(control->GetEventList());
        ASSERT_EQ(control->GetEventList()->GetCount(), 3);
        RunTo(2050, 10);
        // Automation runs "noon" at 12:00:00, assist mode "assist" at 12:00:01.
        EXPECT_EQ(TActionJournal::Titles(), (automation ? std::vector<std::string>{"noon"}
                                                        : std::vector<std::string>{}));
        RunTo(3100, 10);
        EXPECT_EQ(TActionJournal::Titles(), (automation ? std::vector<std::string>{"noon"}
                                                        : std::vector<std::string>{"assist"}));
        for (const auto& run : TActionJournal::Runs()) {
            EXPECT_EQ(run.playlist, 0);
            EXPECT_EQ(run.timeOffset, 0);
            EXPECT_EQ(run.thread, kInstanceMessageThread);
        }
        EXPECT_EQ(LogCount(lcInfo, automation ? "Executing event noon" : "Executing event assist"), 1);

        // Posted regardless of the mode.
        TActionJournal::Clear();
        TRef<IEventList> events = control->GetEventList();
        TRef<IEventListItem> failing = events->GetItem(2);
        instance->Dispatcher().PostMessage(
            control->GetMessageHandle(),
            NewMessage("EVENTLIST_EVENT", events->GetObjectID(),
                       {TVariant(static_cast<int64_t>(failing->GetObjectID())), TVariant(true)}));
        clock.WaitUntilSettled();
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"fails"});
        ASSERT_EQ(TActionJournal::Runs().size(), 1u);
        EXPECT_EQ(TActionJournal::Runs()[0].thread, kInstanceMessageThread);
        int errors = 0;
        for (const auto& entry : instance->Logger().Entries())
            errors += entry.category == lcError && entry.message.find("boom") != std::string::npos;
        EXPECT_GE(errors, 1);
        control = nullptr;
        clock.WaitUntilSettled();
        instance->SetTimeCorrection(TDateTime(0.0));
    }
}

TEST_F(PlaybackControlEventsTest, WhichFileIsLoaded) {
    struct TCase {
        const char* name;
        const char* settings;
        std::vector<std::string> files; // written into the root folder
        int events;                     // -1: no event list
        const char* error;              // logged error, or empty
    };
    const std::string named = folder.File("named.kve");
    for (const TCase& c : std::vector<TCase>{
             {"own file", "", {"standard0.kve"}, 3, ""},
             {"shared file", "", {"standard.kve"}, 3, ""},
             {"own before shared", "", {"standard0.kve", "standard.kve"}, 3, ""},
             {"default event list", "DefaultEventList=named.kve\n", {"named.kve", "standard0.kve"}, 3, ""},
             {"none", "", {}, 0, ""},
         }) {
        SCOPED_TRACE(c.name);
        for (const char* old : {"standard0.kve", "standard.kve", "named.kve"}) std::filesystem::remove(folder.File(old));
        for (const auto& file : c.files) UseEvents(file);
        std::string settings = std::string("[Playlist0]\nPrebufferCount=0\n") + c.settings;
        if (std::string(c.settings).starts_with("DefaultEventList")) settings = "[Playlist0]\nPrebufferCount=0\nDefaultEventList=" + named + "\n";
        MakeAutomation(settings, false);
        ASSERT_TRUE(control->GetEventList());
        EXPECT_EQ(control->GetEventList()->GetCount(), c.events);
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

TEST_F(PlaybackControlEventsTest, AFileThatIsNoXMLLeavesAnEmptyList) {
    WriteBytes(folder.File("standard0.kve"), ReadBytes(Data("not_xml.kve")));
    MakeAutomation("[Playlist0]\nPrebufferCount=0\n", false);
    ASSERT_TRUE(control->GetEventList());
    EXPECT_EQ(control->GetEventList()->GetCount(), 0);
    int errors = 0;
    for (const auto& entry : instance->Logger().Entries())
        errors += entry.category == lcError && entry.message.starts_with("Error loading event list: ");
    EXPECT_EQ(errors, 1);
}

TEST_F(PlaybackControlUpdateThreadTest, WithoutTheEventsModuleThereIsNoEventList) {
    WriteBytes(folder.File("standard0.kve"), ReadBytes(std::string(KESTROVA_TEST_DATA_DIR) + "/events_noon.kve"));
    MakeAutomation("[Playlist0]\nPrebufferCount=0\n", false);
    EXPECT_FALSE(control->GetEventList());
}

} // namespace
} // namespace kestrova::test
