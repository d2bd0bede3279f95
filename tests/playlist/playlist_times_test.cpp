// The time calculation as a playlist runs it: at the end of each changing update, through its
// overridable fixed-time handling and player times, with the notifications it causes; skipping
// to a time of day; the three control items in a stored playlist.

#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/temporary_playlist.h"
#include "playlist/time_calculation.h"
#include "playlist_fixture.h"
#include "timed_item.h"

#include <map>

namespace kestrova::test {
namespace {

constexpr double kDay = 45352; // 2024-03-01

// Date values count days, so the time of day becomes a fraction: At(9, 3) is kDay plus 32580 s
// divided by the seconds of a day.
TDateTime At(int hours, int minutes, int seconds = 0) {
    return TDateTime(kDay + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay);
}

// The tolerance is in days: 1e-9 is a little under 0.1 ms, enough for rounding in the sums but far
// below the whole seconds the tests use.
#define EXPECT_TIME(actual, expected) EXPECT_NEAR((actual).Value, (expected).Value, 1e-9)

// A playlist as a playback control would be: its own fixed-time handling and players.
class TTimesPlaylist : public TPlaylist {
    KESTROVA_CLASS(TTimesPlaylist)
public:
    using TPlaylist::TPlaylist;
    // A plain member: assigning it notifies nobody, so a test must cause a recalculation
    // afterwards before the new handling shows in the times.
    TFixedTimeHandling handling{fthWaitHard};
    // Keyed by the entry's index in the playlist, not by item, so the keys do not follow when
    // entries are removed.
    std::map<int32_t, TPlayerTimes> players;

    TFixedTimeHandling GetFixedTimeHandling() override { return handling; }
    void GetPlayerTimes(int32_t iIndex, bool& oActive, TTimeValue& oPosition,
                        TTimeValue& oStartPosition, TDateTime& oStartTime) override {
        // Indexes without an entry in the map keep the behaviour of the base class, so a test
        // describes just the players it needs.
        auto found = players.find(iIndex);
        if (found == players.end())
            return TPlaylist::GetPlayerTimes(iIndex, oActive, oPosition, oStartPosition,
                                             oStartTime);
        oActive = found->second.Active;
        oPosition = found->second.Position;
        oStartPosition = found->second.StartPosition;
        oStartTime = found->second.StartTime;
    }
    TTimeValue TimeToEnd() { return LockedGet(m_timeToEnd); }
    TDateTime NextFixedTime() { return LockedGet(m_nextFixedTime); }
    TRef<IPlaylistItem> NextFixedItem() {
        // The returned reference is built before the bracket ends, so the item is copied and
        // counted while the lock is still held.
        TReadBracket lock(this);
        return m_nextFixedItem;
    }
};
KESTROVA_CLASS_IMPL(TTimesPlaylist)

class PlaylistTimesTest : public TPlaylistLibraryFixture {
protected:
    void SetUp() override {
        TPlaylistLibraryFixture::SetUp();
        // Pins the clock ten minutes before the 09:00 base time used below, so the calculated
        // times do not depend on when the test runs.
        instance->SetFixedNow(At(8, 50));
        for (const auto* itemClass : {&TBreakPlaylistItem::Class(), &TCommandPlaylistItem::Class(),
                                      &TDummyPlaylistItem::Class(), &TTimedItem::Class()})
            factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
    }

    TRef<TTimedItem> Timed(TTimeValue seconds, TTiming timing = timNormal, TDateTime fixTime = {}) {
        auto item = New<TTimedItem>(Inst());
        item->SetDuration(seconds);
        item->SetTiming(timing);
        item->SetFixTime(fixTime);
        return item;
    }
    template <class P> TRef<P> PlaylistOf(std::vector<TRef<IPlaylistItem>> items) {
        auto playlist = New<P>(Inst());
        // Collects the additions into one update. The bracket closes as the function returns,
        // which is when the times are calculated, so the caller receives a playlist with its times
        // in place.
        TUpdateBracket bracket(playlist.get());
        for (const auto& item : items)
            playlist->Add(IBaseList::TItem(item.get()));
        return playlist;
    }
    static TRef<IPlaylistItem> I(const TRef<TTimedItem>& item) {
        return TRef<IPlaylistItem>(item.get());
    }
    // A result of -1 means that the entry has no calculated start, as for excluded entries.
    static TDateTime Start(IPlaylist& playlist, int32_t i) {
        return playlist.GetStartTime(i, sttCalculated);
    }
    // The "PLAYLIST_METADATACHANGE" messages of playlist as (item ID, flags), from the message
    // number `from` on up to a marker posted now: delivery keeps posting order.
    std::vector<std::pair<int64_t, uint32_t>> MetadataChanges(TPlaylist& playlist, size_t from) {
        playlist.Notify("TEST_MARKER");
        std::vector<std::pair<int64_t, uint32_t>> changes;
        for (size_t n = from + 1; recorder.WaitFor(n); ++n) {
            const TReceived received = recorder.Received()[n - 1];
            // Testing the sender first means that a marker posted by another object cannot end the
            // search early.
            if (received.sender != playlist.GetObjectID())
                continue;
            if (received.type == "TEST_MARKER")
                return changes;
            if (received.type == "PLAYLIST_METADATACHANGE")
                changes.emplace_back(received.data.at(0).AsInt64(),
                                     received.data.at(1).AsLongWord());
        }
        // The changes found so far are still returned; the recorded failure is what tells an
        // incomplete list from a complete one.
        ADD_FAILURE() << "the marker never arrived";
        return changes;
    }
    static int64_t ItemID(IPlaylist& playlist, int32_t index) {
        return Supports<IObservable>(playlist.GetItem(index))->GetObjectID();
    }
};

TEST_F(PlaylistTimesTest, EveryChangingUpdateRecalculates) {
    auto playlist = PlaylistOf<TTimesPlaylist>({I(Timed(60)), I(Timed(120)), I(Timed(30))});
    // Without a base time the starts count from zero: 60 + 120 = 180 s for the third entry, and
    // its 30 s bring the end to 210.
    EXPECT_TIME(Start(*playlist, 2), TimeValueToDateTime(180));
    EXPECT_TIME(playlist->GetEndTime(), TimeValueToDateTime(210));
    EXPECT_NEAR(playlist->TimeToEnd(), 210, 1e-6);
    EXPECT_DOUBLE_EQ(playlist->GetDuration(), 210);
    EXPECT_EQ(playlist->GetRemainingCount(), 3);
    // No item has a fixed time, which shows as -1 for the time and a null reference for the item.
    EXPECT_EQ(playlist->NextFixedTime().Value, -1.0);
    EXPECT_EQ(playlist->NextFixedItem(), nullptr);

    playlist->SetBaseTime(At(9, 0));
    EXPECT_TIME(playlist->GetBacktimingBaseTime(), At(9, 0));
    // The same 180 s now count from 09:00. Setting the base time is enough; no explicit
    // recalculation is asked for.
    EXPECT_TIME(Start(*playlist, 2), At(9, 3));
    EXPECT_TRUE(playlist->GetMetadata(2)->GetStatusFlags().Contains(pisfRealtime));
}

TEST_F(PlaylistTimesTest, FixedTimeHandlingAndPlayersComeFromThePlaylist) {
    auto fixed = Timed(60, timHard, At(10, 0));
    auto playlist = PlaylistOf<TTimesPlaylist>({I(Timed(58 * 60)), I(fixed)});
    playlist->SetBaseTime(At(9, 0));
    // The first entry ends at 09:00 + 58 min = 09:58, but waiting for hard times holds the second
    // one back until 10:00.
    EXPECT_TIME(Start(*playlist, 1), At(10, 0));
    EXPECT_EQ(playlist->NextFixedItem(), I(fixed));
    EXPECT_TIME(playlist->NextFixedTime(), At(10, 0));

    playlist->handling = {};
    // Recalculates with the handling just emptied. The second entry now follows directly at 09:58,
    // and the 120 s missing until 10:00 are reported as its underrun.
    playlist->Invalidate();
    EXPECT_TIME(Start(*playlist, 1), At(9, 58));
    EXPECT_NEAR(playlist->GetMetadata(1)->GetCalculatedDuration(cdtUnderrun), 120, 1e-3);

    // Entry 0 plays since 09:10 from 10 s on; with live backtiming its rest counts from there.
    auto playing = Timed(200);
    playing->effectiveEnd = 190;
    auto after = PlaylistOf<TTimesPlaylist>({I(Timed(60)), I(playing), I(Timed(60))});
    // The player belongs to index 1: started at 09:10 from position 10 and now at position 20.
    after->players[1] = {true, 20, 10, At(9, 10)};
    after->handling = {fthWaitHard, fthLiveBacktiming};
    {
        // Base time, state and start time belong together, so they are set in one update. The
        // inner block must end before the checks, because the recalculation waits for the bracket
        // to close.
        TUpdateBracket bracket(after.get());
        after->SetBaseTime(At(9, 0));
        after->GetMetadata(1)->SetState(pisPlaying);
        after->GetMetadata(1)->SetStartTime(sttStarted, At(9, 10));
    }
    // From position 10 to the effective end at 190 there are 180 s, and counted from 09:10 they
    // lead to 09:13.
    EXPECT_TIME(Start(*after, 2), At(9, 13));
    EXPECT_TRUE(after->GetMetadata(0)->GetStatusFlags().Contains(pisfOverflow));
    EXPECT_DOUBLE_EQ(after->GetMetadata(1)->GetCalculatedDuration(cdtRemaining), 180);
}

TEST_F(PlaylistTimesTest, TemporaryPlaylistCalculatesNothing) {
    auto playlist = PlaylistOf<TTemporaryPlaylist>({I(Timed(60)), I(Timed(60))});
    playlist->SetBaseTime(At(9, 0));
    // Items and base time are set as for the other playlists, yet end and start stay at -1 and the
    // offset at 0.
    EXPECT_EQ(playlist->GetEndTime().Value, -1.0);
    EXPECT_EQ(playlist->GetMetadata(1)->GetOffset(), 0);
    EXPECT_EQ(Start(*playlist, 1).Value, -1.0);
}

// Start times only mark the playlist; offsets that moved are reported per entry, once.
TEST_F(PlaylistTimesTest, RecalculationReportsOnlyRealChanges) {
    auto first = Timed(60);
    auto playlist = PlaylistOf<TTimesPlaylist>({I(first), I(Timed(60)), I(Timed(60))});
    playlist->SetBaseTime(At(9, 0));
    playlist->AddObserver(queue->Handle());

    size_t from = recorder.Count();
    // Forces a recalculation although nothing has changed; entries whose values come out the same
    // must stay silent.
    playlist->Invalidate();
    EXPECT_TRUE(MetadataChanges(*playlist, from).empty());

    // The item's own change reaches the playlist later through the dispatcher; recalculating
    // in the same update keeps the test free of waiting. That later run changes nothing more.
    from = recorder.Count();
    {
        TUpdateBracket bracket(playlist.get());
        // Going from 60 to 90 s moves the second entry from 09:01:00 to 09:01:30 and the third
        // from 09:02:00 to 09:02:30.
        first->SetDuration(90);
        playlist->Invalidate();
    }
    // The first entry's remaining duration follows the item's duration.
    const std::vector<std::pair<int64_t, uint32_t>> expected = {{ItemID(*playlist, 0), 0x40u},
                                                                {ItemID(*playlist, 1), 0x40u},
                                                                {ItemID(*playlist, 2), 0x40u}};
    // Order and number count too: one message for each entry, in playlist order, so a repeated
    // report fails.
    EXPECT_EQ(MetadataChanges(*playlist, from), expected);
}

TEST_F(PlaylistTimesTest, SkipToTime) {
    auto third = Timed(60);
    // A cue-in other than 0 shows whether skipping adds to the existing position or replaces it.
    third->SetCuePosition(ptCueIn, 5);
    auto make = [&] {
        auto playlist = PlaylistOf<TTimesPlaylist>({I(Timed(60)), I(Timed(60)), I(third)});
        playlist->SetTitle("skip");
        playlist->SetBaseTime(At(9, 0));
        return playlist;
    };
    auto playlist = make();
    // A time before the playlist's start changes nothing: no entry is removed and the cue-in keeps
    // its 5 s.
    playlist->SkipToTime(At(8, 59));
    EXPECT_EQ(playlist->GetCount(), 3);
    EXPECT_DOUBLE_EQ(third->GetCuePosition(ptCueIn), 5);

    // The third entry starts at 09:02:00, so 09:02:20 lies 20 s into it. The two entries before it
    // are removed and its cue-in moves from 5 to 25.
    playlist->SkipToTime(At(9, 2, 20));
    ASSERT_EQ(playlist->GetCount(), 1);
    EXPECT_EQ(playlist->GetItem(0), I(third));
    EXPECT_NEAR(third->GetCuePosition(ptCueIn), 25, 1e-3);

    // An excluded entry has no start; it must not stop the search.
    auto firstItem = Timed(60);
    auto withCommand = PlaylistOf<TTimesPlaylist>(
        {I(firstItem), I(Timed(60)), TRef<IPlaylistItem>(New<TCommandPlaylistItem>(Inst()).get()),
         I(Timed(60))});
    withCommand->SetBaseTime(At(9, 0));
    EXPECT_EQ(Start(*withCommand, 2).Value, -1.0);
    // This time falls into the first entry, so nothing is removed and only its cue-in moves, to
    // 30.
    withCommand->SkipToTime(At(9, 0, 30));
    EXPECT_EQ(withCommand->GetCount(), 4);
    EXPECT_NEAR(firstItem->GetCuePosition(ptCueIn), 30, 1e-3);
    // Skipping back to before the start does not undo the earlier skip: the cue-in stays at 30.
    withCommand->SkipToTime(At(8, 59));
    EXPECT_EQ(withCommand->GetCount(), 4);
    EXPECT_NEAR(firstItem->GetCuePosition(ptCueIn), 30, 1e-3);
}

TEST_F(PlaylistTimesTest, ControlItemsInAStoredPlaylist) {
    auto command = New<TCommandPlaylistItem>(Inst());
    command->SetCommand("PLAYER 1 START");
    auto playlist = PlaylistOf<TPlaylist>(
        {FileItem("Opener"), TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get()),
         TRef<IPlaylistItem>(command.get()),
         TRef<IPlaylistItem>(New<TDummyPlaylistItem>(Inst()).get())});
    const std::string first = folder.File("first.kvp");
    const std::string second = folder.File("second.kvp");
    // This call has to come before the two files are read, since they are what it saves: one from
    // the original playlist, one from the reloaded copy.
    auto reloaded = SaveLoadAndSaveAgain(*playlist);
    // Equal bytes show that loading kept whatever saving writes, for the three control items as
    // well.
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
    EXPECT_TRUE(Supports<IBreakPlaylistItem>(reloaded->GetItem(1)));
    auto loadedCommand = Supports<ICommandPlaylistItem>(reloaded->GetItem(2));
    // Stops here if the entry came back as another kind, because the next lines use the pointer.
    ASSERT_TRUE(loadedCommand);
    EXPECT_EQ(loadedCommand->GetCommand(), "PLAYER 1 START");
    // The test never sets a timing on the command, so the exclusion comes from the item itself. It
    // is also why entry 2 has no start below.
    EXPECT_EQ(loadedCommand->GetTiming(), timExcluded);
    EXPECT_TRUE(Supports<IDummyPlaylistItem>(reloaded->GetItem(3)));

    reloaded->SetBaseTime(At(9, 0));
    EXPECT_TIME(Start(*reloaded, 1), At(9, 0)); // the break takes part, with 0 s
    EXPECT_EQ(Start(*reloaded, 2).Value, -1.0);
    // The excluded command takes no time, so the dummy begins at 09:00 like the break before it.
    // Its time since that break is therefore 0.
    EXPECT_TIME(Start(*reloaded, 3), At(9, 0));
    EXPECT_TIME(reloaded->GetMetadata(3)->GetStartTime(sttSinceLastBreak), TDateTime(0));

    // The checks that need the external tool come last, after those that need none.
    KESTROVA_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(first) + " 2>&1").exitCode, 0);
    // XPath counts from 1, so PlaylistItem[3] is the entry at index 2. The line break at the end
    // of the expected text is added by the tool's output.
    EXPECT_EQ(
        RunTool("xmllint --xpath 'string(/Playlist/PlaylistItem[3]/Command)' " + ShellQuote(first))
            .output,
        "PLAYER 1 START\n");
}

} // namespace
} // namespace kestrova::test
