// The database playlist actions on real playout playlists, with the tests' music database
// answering the hours: which hour is asked for, the fixed time at its top, the errors before
// anything changes, and where each kind puts the hour.
#include "core/contracts/configuration.h"
#include "core/contracts/playlist_item_kinds.h"
#include "playout/database_actions.h"
#include "playout_action_fixture.h"
#include "support/fake_database.h"

#include <cmath>
#include <functional>

namespace kestrova::test {
namespace {

// Holds the engine and a fake music database that records the hours it is asked for. A test calls
// Prepare first, makes its action with DatabaseAction, runs it with RunInList and then reads the
// playlist, the error lines and the action journal.
class DatabaseActionsTest : public PlayoutActionFixture {
protected:
    // The instance is still needed to take the databases away, so the base class's teardown comes
    // last.
    void TearDown() override {
        database = nullptr;
        instance->SetDatabases(nullptr);
        PlayoutActionFixture::TearDown();
    }

    // The engine as asked, the program clock at hh:mm:ss, and "db1" holding the three items
    // "D1" to "D3" (entries "{...-1}" to "{...-3}") for the hour that starts at slotHour.
    void Prepare(bool automation, int hour, int minute, int second, int slotHour = 14) {
        // The order counts: the engine comes first, and the clock has to stand before Slot is
        // called below, because Slot takes its day from the program clock.
        MakeEngine(automation);
        SetProgramClock(hour, minute, second);
        database = AddFakePlaylistDatabase(*instance, "db1");
        TRef<IPlaylist> hourList = factory->CreatePlaylist();
        for (int i = 1; i <= 3; ++i) {
            TRef<IPlaylistItem> item = Silence(20);
            item->SetTitle("D" + std::to_string(i));
            hourList->Add(IBaseList::TItem(item.get()));
            // An entry's metadata exists only once its item is in the list, so the ID is set after
            // Add. Items count from 1 and entries from 0: "D1" sits at index 0.
            hourList->GetMetadata(i - 1)->SetUniqueID(EntryID(i));
        }
        // Only this hour of the clock's day, as sub playlist 0, has content. A test that wants an
        // empty hour sets its clock to another one.
        database->SetHourPlaylist(Slot(0, slotHour), 0, hourList);
    }
    static std::string EntryID(int i) { return "{00000000-0000-0000-0000-0000000000d" + std::to_string(i) + "}"; }
    // The start of hour on the program clock's day plus days.
    TDateTime Slot(int days, int hour) {
        // A TDateTime counts days, with the time of day as the fraction. Rounding down leaves
        // midnight, and hour / 24.0 adds the hour: Slot(1, 0) is the next midnight, and Slot(-1,
        // 23) is 23:00 of the day before.
        return TDateTime(std::floor(instance->FakeNow().Value) + days + hour / 24.0);
    }
    // Fractions such as 14 / 24.0 have no exact double, so two ways to the same hour may differ in
    // the last bits. Times are compared as whole milliseconds instead.
    static int64_t InMilliseconds(TDateTime t) { return std::llround(t.Value * kMSecsPerDay); }

    // An ID other than "db1" gives an action whose database is not found, as the error cases need.
    template <class T> TRef<T> DatabaseAction(TPlaylistActionOptions options = {}, const std::string& id = "db1") {
        TRef<T> action = New<T>(Inst());
        action->SetDatabaseID(id);
        action->SetPlaylistOptions(options);
        return action;
    }

    // Kept so tests can read what was asked and cut the connection; null until Prepare, and
    // replaced each time Prepare runs.
    TRef<TFakePlaylistDatabase> database;
};

// Both offsets are seconds and are added before the cut to the hour. 13:59:50 plus 15 is 14:00:05,
// so hour 14, or 15 with paoNextPlaylist. 10:20:00 minus 1800 is 9:50:00, so hour 9. The last two
// cases cross midnight: 23:30 with the next playlist is hour 0 of the following day, and 0:10:00
// minus 900 is 23:55, hour 23 of the day before.
TEST_F(DatabaseActionsTest, TheHourAskedForIsTheClockPlusBothOffsetsCutToTheHour) {
    struct TCase {
        int hour, minute, second;
        // timeOffset is set on the action itself, while iTimeOffset is handed in by the list that
        // runs it.
        int32_t timeOffset, iTimeOffset, subPlaylist;
        TPlaylistActionOptions options;
        int days, slotHour; // expected
    };
    const TCase cases[] = {
        {13, 59, 50, 15, 0, 0, {}, 0, 14},
        {13, 59, 50, 15, 0, 0, {paoNextPlaylist}, 0, 15},
        {23, 30, 0, 0, 0, 0, {paoNextPlaylist}, 1, 0},
        {10, 20, 0, 0, -1800, 2, {}, 0, 9},
        {0, 10, 0, -900, 0, 0, {}, -1, 23},
    };
    // One engine and one database serve all the cases. The noon set here does not matter, as each
    // case sets its own clock.
    Prepare(false, 12, 0, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        SetProgramClock(c.hour, c.minute, c.second);
        TRef<TDatabaseInsertPlaylistAction> action = DatabaseAction<TDatabaseInsertPlaylistAction>(c.options);
        action->SetTimeOffset(c.timeOffset);
        action->SetSubPlaylist(c.subPlaylist);
        RunInList(action, 0, c.iTimeOffset);
        // The record grows from case to case, so the latest request is the one to compare; the
        // assertion keeps back() off an empty list.
        const auto asked = database->Asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(InMilliseconds(asked.back().first), InMilliseconds(Slot(c.days, c.slotHour)));
        EXPECT_EQ(asked.back().second, c.subPlaylist);
    }
    // Most of these hours have nothing stored. Without paoErrorIfEmpty that is no error, and the
    // request is recorded all the same.
    EXPECT_TRUE(ErrorLines().empty());
}

// paoFixedTime decides whether there is a fixed time at all; paoFixedTimeDummy moves it from the
// first entry to a dummy item put before it, and paoSoftFixedTime turns it from hard to soft. The
// last case shows that these two do nothing on their own.
TEST_F(DatabaseActionsTest, AFixedTimeGoesOnTheFirstEntryOrOnADummyBeforeIt) {
    struct TCase {
        std::string name;
        TPlaylistActionOptions options;
        std::string configuredTitle; // empty: none configured
        std::string titles;
        TTiming timing; // of the first entry
    };
    const TCase cases[] = {
        {"dummy", {paoFixedTime, paoFixedTimeDummy}, "", "Top of the hour,D1,D2,D3", timHard},
        {"soft dummy", {paoFixedTime, paoFixedTimeDummy, paoSoftFixedTime}, "", "Top of the hour,D1,D2,D3", timSoft},
        {"configured dummy", {paoFixedTime, paoFixedTimeDummy}, "Full hour", "Full hour,D1,D2,D3", timHard},
        {"no dummy", {paoFixedTime}, "", "D1,D2,D3", timHard},
        {"dummy and soft need the fixed time", {paoFixedTimeDummy, paoSoftFixedTime}, "", "D1,D2,D3", timNormal},
    };
    quietPasses = true; // nothing loads, so Clear empties the playlist
    Prepare(false, 13, 59, 50);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        control->Clear();
        // The key is written only when a case names a title; otherwise the dummy must fall back on
        // "Top of the hour".
        if (!c.configuredTitle.empty())
            instance->GetConfig()->WriteString("Kestrova", "Options", "FixTimeDummyTitle", c.configuredTitle);
        TRef<TDatabaseAppendPlaylistAction> action = DatabaseAction<TDatabaseAppendPlaylistAction>(c.options);
        // Carries 13:59:50 over to 14:00:05, into the hour that has content.
        action->SetTimeOffset(15);
        RunInList(action);
        EXPECT_EQ(Titles(), c.titles);
        TRef<IPlaylistItem> first = control->GetItem(0);
        EXPECT_EQ(first->GetTiming(), c.timing);
        // The stored titles all start with "D" and the dummies' titles do not, so the expected
        // text also tells whether the first entry must be a dummy.
        EXPECT_EQ(SupportsIntf<IDummyPlaylistItem>(first), c.titles.starts_with("D") == false);
        if (c.timing != timNormal) {
            // The fixed time is a time of day without a date: 14 * 3600000 = 50400000 ms, the top
            // of the hour and not the 14:00:05 that selected it.
            EXPECT_EQ(InMilliseconds(first->GetFixTime()), 14 * 3600000) << "14:00:00";
        }
        // The fixed time belongs to the first entry alone; the rest follow on normally.
        for (int32_t i = 1; i < control->GetCount(); ++i)
            EXPECT_EQ(control->GetItem(i)->GetTiming(), timNormal);
        // Takes the configured title away again, or the next cases would find "Full hour" in place
        // of the default.
        instance->GetConfig()->EraseSection("Kestrova", "Options");
    }
}

TEST_F(DatabaseActionsTest, AnEmptyHourAddsNothingOrFailsWhenAskedTo) {
    Prepare(false, 8, 30, 0); // nothing is stored for 8:00
    AppendItems(2);
    clock.WaitUntilSettled();
    struct TCase {
        std::string name;
        std::function<TRef<IAction>()> make;
        std::string error; // empty: none
    };
    // Both option sets ask for a dummy with a fixed time, so a dummy added in spite of the empty
    // hour would show up in the titles.
    const TPlaylistActionOptions fixedDummy{paoFixedTime, paoFixedTimeDummy};
    const TPlaylistActionOptions failEmpty{paoErrorIfEmpty, paoFixedTime, paoFixedTimeDummy};
    // Each case makes its action only when it runs, after the journal is cleared.
    const std::vector<TCase> cases = {
        {"insert", [&] { return TRef<IAction>(DatabaseAction<TDatabaseInsertPlaylistAction>(fixedDummy).get()); }, ""},
        {"append", [&] { return TRef<IAction>(DatabaseAction<TDatabaseAppendPlaylistAction>(fixedDummy).get()); }, ""},
        {"insert, error if empty",
         [&] { return TRef<IAction>(DatabaseAction<TDatabaseInsertPlaylistAction>(failEmpty).get()); },
         "Error executing action Insert database playlist: The retrieved database playlist is empty."},
        {"load, error if empty",
         [&] { return TRef<IAction>(DatabaseAction<TDatabaseLoadPlaylistAction>(failEmpty).get()); },
         "Error executing action Load database playlist: The retrieved database playlist is empty."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TActionJournal::Clear();
        // Error lines pile up over the cases, so each one is judged by how many it adds.
        const size_t errors = ErrorLines().size();
        RunInList(c.make());
        // This holds for the load as well: the old entries must not be removed before the hour is
        // known to have content.
        EXPECT_EQ(Titles(), "1,2") << "no dummy, no fixed time";
        if (c.error.empty()) {
            EXPECT_EQ(ErrorLines().size(), errors);
            // The journal tells how the list went on: after a success the ordinary action that
            // follows runs, after an error only the emergency action does.
            EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
        } else {
            ASSERT_EQ(ErrorLines().size(), errors + 1);
            EXPECT_EQ(ErrorLines().back(), c.error);
            EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
        }
    }
}

TEST_F(DatabaseActionsTest, DatabaseErrorsComeBeforeAnyChange) {
    Prepare(true, 14, 10, 0);
    AppendItems(2);
    clock.WaitUntilSettled();
    struct TCase {
        std::string name;
        std::function<TRef<IAction>()> make;
        bool connected;
        std::string error;
    };
    // Aims an action at a playlist the engine does not have. With an unknown database as well, two
    // errors are possible, and the message shows which check comes first.
    auto onPlaylist4 = [](TRef<IAction> action) {
        action->SetPlaylist(4);
        return action;
    };
    const std::vector<TCase> cases = {
        {"unknown database", [&] { return TRef<IAction>(DatabaseAction<TDatabaseLoadPlaylistAction>({}, "nope").get()); },
         true, "Error executing action Load database playlist: Unknown database: nope"},
        {"not connected", [&] { return TRef<IAction>(DatabaseAction<TDatabaseInsertAndPlayPlaylistAction>().get()); },
         false, "Error executing action Insert and play database playlist: Not connected."},
        {"not connected, load and play", [&] { return TRef<IAction>(DatabaseAction<TDatabaseLoadAndPlayPlaylistAction>().get()); },
         false, "Error executing action Load and play database playlist: Not connected."},
        // Only load-and-play resolves the playout playlist before asking the database.
        {"playlist 4 and unknown database, load",
         [&] { return onPlaylist4(TRef<IAction>(DatabaseAction<TDatabaseLoadPlaylistAction>({}, "nope").get())); },
         true, "Error executing action Load database playlist: Unknown database: nope"},
        {"playlist 4 and unknown database, load and play",
         [&] { return onPlaylist4(TRef<IAction>(DatabaseAction<TDatabaseLoadAndPlayPlaylistAction>({}, "nope").get())); },
         true, "Error executing action Load and play database playlist: Invalid playlist 4"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TActionJournal::Clear();
        // Set for every case because the fake is shared; a case that cut the connection would
        // otherwise spoil those after it.
        database->SetConnected(c.connected);
        RunInList(c.make());
        ASSERT_FALSE(ErrorLines().empty());
        EXPECT_EQ(ErrorLines().back(), c.error);
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
        // Neither the entries nor the play state may have changed, even for the kinds that would
        // start playing.
        EXPECT_EQ(Titles(), "1,2");
        EXPECT_FALSE(control->GetAutomationPlaying());
    }
}

// Load replaces what follows the playing "1", insert goes between "1" and "2", and append goes
// after "3". The two kinds that play also start "D1" at once, while "1" is still the current item.
TEST_F(DatabaseActionsTest, EachKindPutsTheHourWhereItSays) {
    struct TCase {
        std::string name;
        std::function<TRef<IAction>()> make;
        std::string titles;
        std::vector<std::string> starts;
    };
    // "1" plays, so the next index is 1.
    const std::vector<TCase> cases = {
        {"load", [&] { return TRef<IAction>(DatabaseAction<TDatabaseLoadPlaylistAction>().get()); },
         "1,D1,D2,D3", {"1"}},
        {"load and play", [&] { return TRef<IAction>(DatabaseAction<TDatabaseLoadAndPlayPlaylistAction>().get()); },
         "1,D1,D2,D3", {"1", "D1"}},
        {"insert", [&] { return TRef<IAction>(DatabaseAction<TDatabaseInsertPlaylistAction>().get()); },
         "1,D1,D2,D3,2,3", {"1"}},
        {"insert and play", [&] { return TRef<IAction>(DatabaseAction<TDatabaseInsertAndPlayPlaylistAction>().get()); },
         "1,D1,D2,D3,2,3", {"1", "D1"}},
        {"append", [&] { return TRef<IAction>(DatabaseAction<TDatabaseAppendPlaylistAction>().get()); },
         "1,2,3,D1,D2,D3", {"1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(true, 14, 10, 0);
        AppendItems(3);
        control->AutomationPlay();
        RunTo(5000);
        // The expected places count on "1" playing at index 0, so the case stops here if it has
        // not started.
        ASSERT_EQ(StartedTitles(), std::vector<std::string>{"1"});
        RunInList(c.make());
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(StartedTitles(), c.starts);
        // Only the database's entries are collected. Their IDs were set on the stored hour's
        // metadata, so finding them here in order shows that the metadata came along with the
        // items.
        std::vector<std::string> ids;
        for (int32_t i = 0; i < control->GetCount(); ++i)
            if (control->GetItem(i)->GetTitle().starts_with("D"))
                ids.push_back(control->GetMetadata(i)->GetUniqueID());
        EXPECT_EQ(ids, (std::vector<std::string>{EntryID(1), EntryID(2), EntryID(3)})) << "with their metadata";
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
        // The next case again expects "1" as the only start and a single journal entry, so nothing
        // of this run may remain.
        Restart();
    }
}

} // namespace
} // namespace kestrova::test
