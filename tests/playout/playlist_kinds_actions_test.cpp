// The stream, playlist-file and automation actions on real playout playlists (silent test
// device, manual clock), run through action lists as stored lists run them.
#include "core/format_date_time.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/kvp_storage.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/stream_playlist_item.h"
#include "playout/action_list_actions.h"
#include "playout/automation_actions.h"
#include "playout/playlist_actions.h"
#include "playout/url_actions.h"
#include "playout_action_fixture.h"

#include <functional>

namespace kestrova::test {
namespace {

// Builds stream, playlist-file and automation actions, runs them inside an action list and checks
// what became of the playlist. A test prepares an engine with PlayFirstOfThree or MakeEngine,
// creates an action for that instance and passes it to RunInList. Titles then shows the playlist's
// content and StartedTitles what began to play. The journal tells how the list went on: "ordinary
// after" follows an action that succeeded, "emergency" one that failed. Restart comes between two
// engines in one test.
class PlaylistKindsActionsTest : public PlayoutActionFixture {
protected:
    void RegisterCreators(TFactory& target) override {
        PlayoutActionFixture::RegisterCreators(target);
        // Without the importer and the silence item class, the ".kvp" files written below could
        // not be turned back into playlist entries.
        target.RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        target.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TSilencePlaylistItem::Class()), 0);
    }

    // A ".kvp" of three silence items "P1" to "P3" whose entries carry the IDs "{...-1}" to
    // "{...-3}".
    std::string WriteKindsPlaylist() {
        TRef<IPlaylist> list = factory->CreatePlaylist();
        for (int i = 1; i <= 3; ++i) {
            // The lengths 21, 22 and 23 s differ, so the three items are not alike in anything but
            // their class.
            TRef<IPlaylistItem> item = Silence(20 + i);
            item->SetTitle("P" + std::to_string(i));
            list->Add(IBaseList::TItem(item.get()));
            // Metadata counts from 0 while titles and IDs count from 1, so "P1" at index 0 gets
            // EntryID(1).
            list->GetMetadata(i - 1)->SetUniqueID(EntryID(i));
        }
        const std::string path = folder.File("hour.kvp");
        WriteBytes(path, list->GetXMLUTF8(ofIndent, true));
        return path;
    }
    // Eleven zeros and one digit make up the last group, so the form holds for 0 to 9: 2 gives
    // "{00000000-0000-0000-0000-000000000002}".
    static std::string EntryID(int i) { return "{00000000-0000-0000-0000-00000000000" + std::to_string(i) + "}"; }

    template <class T> TRef<T> PlaylistAction(const std::string& fileName) {
        TRef<T> action = New<T>(Inst());
        action->SetData(fileName);
        return action;
    }
    // A duration of 0 asks for an endless stream and a positive one for a stream item of that many
    // seconds. An empty title is allowed.
    template <class T> TRef<T> StreamAction(const std::string& url, const std::string& title, double duration) {
        TRef<T> action = New<T>(Inst());
        action->SetURL(url);
        action->SetItemTitle(title);
        action->SetDuration(duration);
        return action;
    }
};

TEST_F(PlaylistKindsActionsTest, PlayStreamWithoutDurationPutsAnEndlessStreamNextAndStartsIt) {
    // Item "1" is playing, so the next index is 1 and the stream has to land between "1" and "2".
    PlayFirstOfThree();
    TRef<TPlayStreamAction> action = StreamAction<TPlayStreamAction>("http://127.0.0.1:8000/live", "Live", 0);
    RunInList(action);
    ASSERT_EQ(Titles(), "1,Live,2,3");
    auto stream = Supports<TInfiniteStreamPlaylistItem>(control->GetItem(1));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetURL(), "http://127.0.0.1:8000/live");
    EXPECT_EQ(StartedTitles(), (std::vector<std::string>{"1", "Live"})) << "a playing playlist moves on at once";
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
    EXPECT_EQ(action->GetCaption(), "Play stream (Live)");
    // The duration of 0 is left out of the XML, just as the empty item title is in the insert
    // test.
    EXPECT_EQ(action->GetXMLUTF8(ofNone),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Action Class=\"PlayStream\">"
              "<URL>http://127.0.0.1:8000/live</URL><ItemTitle>Live</ItemTitle></Action>");
}

TEST_F(PlaylistKindsActionsTest, AStreamWithADurationIsAStreamItemOfThatLength) {
    MakeEngine(true);
    // The one item is not started, so the next index is 0 and the stream goes in ahead of it.
    AppendItems(1);
    clock.WaitUntilSettled();
    TRef<TInsertStreamAction> action = StreamAction<TInsertStreamAction>("http://127.0.0.1/x.mp3", "", 3600);
    RunInList(action);
    ASSERT_EQ(control->GetCount(), 2);
    TRef<IPlaylistItem> item = control->GetItem(0);
    EXPECT_TRUE(Supports<TStreamPlaylistItem>(item));
    // Checked as well because an endless stream would be the wrong class for an action with a
    // duration.
    EXPECT_FALSE(Supports<TInfiniteStreamPlaylistItem>(item));
    EXPECT_DOUBLE_EQ(item->GetDuration(), 3600);
    EXPECT_EQ(Supports<IURLPlaylistItem>(item)->GetURL(), "http://127.0.0.1/x.mp3");
    EXPECT_EQ(item->GetTitle(), "") << "the empty item title is given to the item too";
    EXPECT_TRUE(StartedTitles().empty()) << "insert starts nothing";
    // With no item title the caption falls back to the URL; the play test shows the title being
    // used when there is one.
    EXPECT_EQ(action->GetCaption(), "Insert stream (http://127.0.0.1/x.mp3)");
    EXPECT_EQ(action->GetXMLUTF8(ofNone),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Action Class=\"InsertStream\">"
              "<URL>http://127.0.0.1/x.mp3</URL><Duration>3600.000</Duration></Action>");

    // A fresh action is filled from the XML just written, so the duration cannot be left over from
    // the original.
    TRef<TInsertStreamAction> loaded = New<TInsertStreamAction>(Inst());
    loaded->LoadFromXML(LoadXMLString(action->GetXMLUTF8(ofNone))->DocumentElement());
    EXPECT_DOUBLE_EQ(loaded->GetDuration(), 3600);
    // The same object is loaded a second time on purpose: 1:00:00.500 is 3600 s plus half a
    // second, and the URL from the first load has to survive.
    loaded->LoadFromXML(LoadXMLString("<Action><Duration>1:00:00.500</Duration></Action>")->DocumentElement());
    EXPECT_DOUBLE_EQ(loaded->GetDuration(), 3600.5) << "read as the core reads time values";
    EXPECT_EQ(loaded->GetURL(), "http://127.0.0.1/x.mp3") << "an element without URL keeps it";
}

TEST_F(PlaylistKindsActionsTest, AStreamURLWithVariablesExpandsAtTheClockPlusBothOffsets) {
    MakeEngine(false);
    // Half an hour before midnight, so the offsets push the expanded time into the next day and
    // the date part has to change as well.
    SetProgramClock(23, 30, 0);
    TRef<TInsertStreamAction> action = StreamAction<TInsertStreamAction>("http://127.0.0.1/%Y%M%D%h.mp3", "News", 0);
    action->SetTimeOffset(1200);
    action->SetUseVariables(true);
    // The action's own 1200 s and the 1500 s given to RunInList add up to 2700 s. Date-times count
    // in days, hence the division by the seconds of a day.
    const std::string expected =
        "http://127.0.0.1/" + FormatDateTimeEx("yyyymmddhh", instance->FakeNow() + TDateTime(2700.0 / kSecondsPerDay)) + ".mp3";
    RunInList(action, 0, 1500);
    // If nothing was inserted, the last logged error is printed as the likely cause; the list may
    // be empty, so that is tested first.
    ASSERT_EQ(control->GetCount(), 1) << (ErrorLines().empty() ? "" : ErrorLines().back());
    EXPECT_EQ(Supports<IURLPlaylistItem>(control->GetItem(0))->GetURL(), expected);
    // The last six characters are the two hour digits and ".mp3". This guards the expectation
    // itself: without it, a wrong clock setting could make both sides agree on an hour before
    // midnight.
    EXPECT_EQ(expected.substr(expected.size() - 6), "00.mp3") << "23:30 + 45 min is in the next day's hour 0";
}

TEST_F(PlaylistKindsActionsTest, ANestedActionExpandsAtTheClockPlusEveryOffset) {
    MakeEngine(false);
    SetProgramClock(9, 59, 50);
    TRef<TActionListAction> container = New<TActionListAction>(Inst());
    // The container's offset has to be passed on to the actions inside it, on top of the offset it
    // receives from the list.
    container->SetTimeOffset(10);
    TRef<TInsertStreamAction> stream = StreamAction<TInsertStreamAction>("http://127.0.0.1/%h%m%s", "", 0);
    stream->SetTimeOffset(2);
    stream->SetUseVariables(true);
    container->GetActionList()->Add(IBaseList::TItem(static_cast<IAction*>(stream.get())));
    // The sum of 17 s takes 9:59:50 to 10:00:07, so hour, minute and second all change and a
    // dropped offset gives a different URL.
    RunInList(container, 0, 5);
    ASSERT_EQ(control->GetCount(), 1) << (ErrorLines().empty() ? "" : ErrorLines().back());
    EXPECT_EQ(Supports<IURLPlaylistItem>(control->GetItem(0))->GetURL(), "http://127.0.0.1/100007")
        << "9:59:50 + 5 + 10 + 2 s";
}

TEST_F(PlaylistKindsActionsTest, PlaylistFilesGoWhereTheKindSays) {
    const std::string kvp = WriteKindsPlaylist();
    struct TCase {
        std::string name;
        // A function rather than a finished action, because the action must be created for the
        // engine that is set up inside the loop.
        std::function<TRef<IAction>()> make;
        std::string titles;
    };
    // "1" plays, so the next index is 1.
    const std::vector<TCase> cases = {
        {"insert", [&] { return TRef<IAction>(PlaylistAction<TInsertPlaylistAction>(kvp).get()); }, "1,P1,P2,P3,2,3"},
        {"append", [&] { return TRef<IAction>(PlaylistAction<TAppendPlaylistAction>(kvp).get()); }, "1,2,3,P1,P2,P3"},
        {"load", [&] { return TRef<IAction>(PlaylistAction<TLoadPlaylistAction>(kvp).get()); }, "1,P1,P2,P3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFirstOfThree();
        RunInList(c.make());
        EXPECT_EQ(Titles(), c.titles) << "the playing item stays";
        // The IDs are gathered in playlist order from the "P" items, so the comparison checks both
        // that the metadata came along and that the order was kept.
        std::vector<std::string> ids;
        for (int32_t i = 0; i < control->GetCount(); ++i)
            if (control->GetItem(i)->GetTitle().starts_with("P"))
                ids.push_back(control->GetMetadata(i)->GetUniqueID());
        EXPECT_EQ(ids, (std::vector<std::string>{EntryID(1), EntryID(2), EntryID(3)})) << "with their metadata";
        EXPECT_EQ(StartedTitles(), std::vector<std::string>{"1"}) << "these kinds start nothing";
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
        // The next case needs a new engine; otherwise the starts and journal entries of this one
        // would be counted again.
        Restart();
    }
}

TEST_F(PlaylistKindsActionsTest, LoadAndPlayMovesOnWhenPlayingAndStartsWhenStopped) {
    const std::string kvp = WriteKindsPlaylist();
    PlayFirstOfThree();
    RunInList(PlaylistAction<TLoadAndPlayPlaylistAction>(kvp));
    EXPECT_EQ(Titles(), "1,P1,P2,P3");
    EXPECT_EQ(StartedTitles(), (std::vector<std::string>{"1", "P1"})) << "AutomationNext: at once";

    Restart();
    // Automation is on but nothing plays, which is the other branch of the action: it has to start
    // the playlist instead of moving on.
    MakeEngine(true);
    AppendItems(2);
    clock.WaitUntilSettled();
    RunInList(PlaylistAction<TLoadAndPlayPlaylistAction>(kvp));
    // Nothing was playing, so no old item is kept, unlike "1" in the first half.
    EXPECT_EQ(Titles(), "P1,P2,P3");
    EXPECT_TRUE(control->GetAutomationPlaying()) << "AutomationPlay";
    EXPECT_EQ(StartedTitles(), std::vector<std::string>{"P1"});
}

TEST_F(PlaylistKindsActionsTest, InsertAndPlayStartsTheFirstInsertedItem) {
    const std::string kvp = WriteKindsPlaylist();
    PlayFirstOfThree();
    RunInList(PlaylistAction<TInsertAndPlayPlaylistAction>(kvp));
    EXPECT_EQ(Titles(), "1,P1,P2,P3,2,3");
    // Read before the insertion: the playlist played, so it moves on now instead of waiting.
    EXPECT_EQ(StartedTitles(), (std::vector<std::string>{"1", "P1"}));
    // The latest start carries the current time, so it happened when the action ran and not at the
    // end of item "1".
    EXPECT_EQ(PostsOf("PLAYERCONTROL_START").back().at, Elapsed());

    Restart();
    MakeEngine(true);
    AppendItems(2);
    clock.WaitUntilSettled();
    RunInList(PlaylistAction<TInsertAndPlayPlaylistAction>(kvp));
    // In a stopped playlist the next index is 0, so the file's entries go ahead of "1" and "P1" is
    // the one that starts.
    EXPECT_EQ(Titles(), "P1,P2,P3,1,2");
    EXPECT_EQ(StartedTitles(), std::vector<std::string>{"P1"});
}

TEST_F(PlaylistKindsActionsTest, AFileThatCannotBeReadOrABadPlaylistChangesNothing) {
    const std::string kvp = WriteKindsPlaylist();
    const std::string broken = folder.File("broken.kvp");
    // The XML breaks off inside a tag, so the file can be opened but not parsed; "none.kvp" below
    // covers the file that does not exist.
    WriteBytes(broken, "<Playlist><Item");
    // There are two playlists here, so that an action aimed at a bad number can also be checked
    // for not ending up in the other one.
    MakeEngine(true, 2);
    AppendItems(2);
    clock.WaitUntilSettled();
    struct TCase {
        std::string name;
        std::function<TRef<IAction>()> make;
        std::string error; // the end of the logged line
    };
    // Aims an action at a playlist and hands it back, so it fits into the one-line makers of the
    // table.
    auto withPlaylist = [&](TRef<IAction> action, int32_t playlist) {
        action->SetPlaylist(playlist);
        return action;
    };
    const std::vector<TCase> cases = {
        {"broken insert", [&] { return TRef<IAction>(PlaylistAction<TInsertPlaylistAction>(broken).get()); }, "XML Error"},
        {"broken load and play", [&] { return TRef<IAction>(PlaylistAction<TLoadAndPlayPlaylistAction>(broken).get()); }, "XML Error"},
        {"missing append", [&] { return TRef<IAction>(PlaylistAction<TAppendPlaylistAction>(folder.File("none.kvp")).get()); }, "none.kvp"},
        {"playlist 4 of two", [&] { return withPlaylist(TRef<IAction>(PlaylistAction<TLoadPlaylistAction>(kvp).get()), 4); }, "Invalid playlist 4"},
        {"stream on playlist 4", [&] { return withPlaylist(TRef<IAction>(StreamAction<TPlayStreamAction>("http://127.0.0.1/", "", 0).get()), 4); }, "Invalid playlist 4"},
        {"automation on playlist 4", [&] { return withPlaylist(TRef<IAction>(New<TAutomationPlayAction>(Inst()).get()), 4); }, "Invalid playlist 4"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so the journal is emptied before each. The error lines are
        // kept, which is why the checks read the last one.
        TActionJournal::Clear();
        RunInList(c.make());
        ASSERT_FALSE(ErrorLines().empty());
        EXPECT_TRUE(ErrorLines().back().starts_with("Error executing action ")) << ErrorLines().back();
        // The fragment may stand anywhere in the line, for example the missing file's name or the
        // rejected playlist number.
        EXPECT_NE(ErrorLines().back().find(c.error), std::string::npos) << ErrorLines().back();
        // The failing action sends the list to its emergency entry, and the ordinary entry after
        // it is not run.
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
        EXPECT_EQ(Titles(), "1,2");
        EXPECT_EQ(others[0]->GetCount(), 0);
        EXPECT_FALSE(control->GetAutomationPlaying());
    }
}

// Declared ahead because the case type refers to the fixture in its check function, while the
// fixture takes the case type as its parameter.
class AutomationKindsActionsTest;

struct TAutomationKindCase {
    std::string name;
    // Takes the instance as an argument because the cases are set up before a test has created its
    // engine.
    std::function<TRef<IAction>(const TInstanceRef&)> make;
    // Read just when playingBefore is false; PlayFirstOfThree sets up its own engine.
    bool automationBefore;
    bool playingBefore; // automation plays "1" of three
    std::function<void(AutomationKindsActionsTest&)> check;
};

class AutomationKindsActionsTest : public PlaylistKindsActionsTest,
                                   public ::testing::WithParamInterface<TAutomationKindCase> {
public:
    using PlaylistKindsActionsTest::control;
    using PlaylistKindsActionsTest::PostsOf;
    using PlaylistKindsActionsTest::RunTo;
    using PlaylistKindsActionsTest::StartedTitles;
};

// Returns a maker for one action class, so each row of the table can name its kind as a template
// argument.
template <class T> std::function<TRef<IAction>(const TInstanceRef&)> AutomationKindMaker() {
    return [](const TInstanceRef& instance) { return TRef<IAction>(New<T>(instance).get()); };
}

TEST_P(AutomationKindsActionsTest, EachKindMakesItsOneCall) {
    const TAutomationKindCase& c = GetParam();
    if (c.playingBefore)
        PlayFirstOfThree();
    else {
        MakeEngine(c.automationBefore);
        AppendItems(3);
        clock.WaitUntilSettled();
    }
    TRef<IAction> action = c.make(Inst());
    action->SetTimeOffset(5); // no kind uses it
    RunInList(action);
    // The text after the check is evaluated just on failure, when there is an error line for
    // back() to read.
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines().back();
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
    c.check(*this);
}

// Each row gives the starting state and the one effect expected of its kind. The last argument
// turns the row's name into the test's name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AutomationKindsActionsTest,
    ::testing::Values(
        TAutomationKindCase{"On", AutomationKindMaker<TAutomationOnAction>(), false, false,
                            [](AutomationKindsActionsTest& p) {
                                EXPECT_TRUE(p.control->GetAutomation());
                                // Exactly one event, so an action that switches automation on
                                // twice would fail; switching on must not start an item either.
                                EXPECT_EQ(p.PostsOf("PLAYBACKCONTROL_AUTOMATIONON").size(), 1u);
                                EXPECT_TRUE(p.StartedTitles().empty());
                            }},
        TAutomationKindCase{"Off", AutomationKindMaker<TAutomationOffAction>(), true, false,
                            [](AutomationKindsActionsTest& p) {
                                EXPECT_FALSE(p.control->GetAutomation());
                                EXPECT_EQ(p.PostsOf("PLAYBACKCONTROL_AUTOMATIONOFF").size(), 1u);
                            }},
        TAutomationKindCase{"Play", AutomationKindMaker<TAutomationPlayAction>(), true, false,
                            [](AutomationKindsActionsTest& p) {
                                EXPECT_EQ(p.StartedTitles(), std::vector<std::string>{"1"});
                            }},
        TAutomationKindCase{"Next", AutomationKindMaker<TAutomationNextAction>(), true, true,
                            [](AutomationKindsActionsTest& p) {
                                // "1" was already playing, so the second start is the work of the
                                // action.
                                EXPECT_EQ(p.StartedTitles(), (std::vector<std::string>{"1", "2"}));
                            }},
        TAutomationKindCase{"Stop", AutomationKindMaker<TAutomationStopAction>(), true, true,
                            [](AutomationKindsActionsTest& p) {
                                EXPECT_FALSE(p.control->GetAutomationPlaying());
                                // The automation has ended at once, but the playing item still
                                // fades. Running the clock on lets its stop be posted and shows
                                // that "2" does not start afterwards.
                                p.RunTo(60000);
                                EXPECT_FALSE(p.PostsOf("PLAYERCONTROL_STOP").empty()) << "faded out";
                                EXPECT_EQ(p.StartedTitles(), std::vector<std::string>{"1"});
                            }}),
    [](const ::testing::TestParamInfo<TAutomationKindCase>& kindInfo) { return kindInfo.param.name; });

} // namespace
} // namespace kestrova::test
