// The time calculation over a small list of test entries, with the instance's clock fixed on
// 2024-03-01 and the player times and fixed-time handling a playlist would give.

#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/playlist_item_metadata.h"
#include "playlist/time_calculation.h"
#include "playlist_test_support.h"
#include "timed_item.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova::test {
namespace {

// Runs CalculatePlaylistTimes over short lists of entries and checks what it writes to each
// entry's metadata and to the shared TPlaylistTimes. A test fills the list with Add or AddItem,
// adjusts handling, players or single items, and then calls Calculate. Items, metadata and result
// survive from one Calculate to the next, so a test can change one setting and run again on the
// same list. Expected times are built with At for clock times and Secs for times relative to zero.
constexpr double kDay = 45352; // 2024-03-01
// In days, like the values it is used on: 1e-9 of a day is about 0.09 ms.
constexpr double kTolerance = 1e-9;

// Passing 0 as the day gives a bare time of day, the form used for fixed times. At(9, 58) is 45352
// + 35880 / 86400, about 45352.41528.
TDateTime At(int hours, int minutes, int seconds = 0, double day = kDay) {
    return TDateTime(day + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay);
}
// For calculations without a base time, where starts count up from zero and not from a date.
TDateTime Secs(double seconds) {
    return TimeValueToDateTime(seconds);
}

// A macro and not a function, so a failure is reported at the line of the test that used it.
#define EXPECT_TIME(actual, expected) EXPECT_NEAR((actual).Value, (expected).Value, kTolerance)

class TimeCalculationTest : public TPlaylistFixture {
protected:
    void SetUp() override {
        TPlaylistFixture::SetUp();
        // TimeToEnd and the choice of the nearest day depend on the current time, so the clock is
        // pinned to get the same results on each run.
        instance->SetFixedNow(At(8, 50));
    }
    // Drops the references to the items before the base class tears down, because the items were
    // created on its instance.
    void TearDown() override {
        entries.clear();
        result.NextFixedItem = nullptr;
        TPlaylistFixture::TearDown();
    }

    // The returned reference stays good while more entries are added, since the entry holds the
    // item by reference count and the vector moves only that holder. Clearing the entries ends it.
    TTimedItem& Add(TTimeValue seconds, TTiming timing = timNormal, TDateTime fixTime = {}) {
        auto item = New<TTimedItem>(Inst());
        item->SetDuration(seconds);
        item->SetTiming(timing);
        item->SetFixTime(fixTime);
        return AddItem(TRef<IPlaylistItem>(item.get())), *item;
    }
    // Each entry gets metadata of its own, so the same index reaches an item and its results.
    void AddItem(const TRef<IPlaylistItem>& item) {
        entries.push_back(
            {item, TRef<IPlaylistItemMetadata>(New<TPlaylistItemMetadata>(Inst()).get())});
    }
    IPlaylistItemMetadata& Meta(size_t i) { return *entries.at(i).Metadata; }
    TDateTime Start(size_t i) { return Meta(i).GetStartTime(sttCalculated); }
    TTimeValue Underrun(size_t i) { return Meta(i).GetCalculatedDuration(cdtUnderrun); }
    // Takes out pisfRealtime, which a run with a base time sets, so that tests can compare the
    // remaining flags as an exact set.
    TPlaylistItemStatusFlags Status(size_t i) {
        return Meta(i).GetStatusFlags() - TPlaylistItemStatusFlags{pisfRealtime};
    }

    // The result is not reset here; a second call gets the values of the first one.
    void Calculate(TDateTime baseTime) {
        TTimeCalculationInput input;
        input.Entries = entries;
        input.BaseTime = baseTime;
        input.Now = instance->FakeNow();
        input.Handling = handling;
        // The index is the entry's place in the list. For an entry without a player the times are
        // left as they were passed in.
        input.GetPlayerTimes = [this](int32_t index, TPlayerTimes& times) {
            if (auto found = players.find(index); found != players.end())
                times = found->second;
        };
        CalculatePlaylistTimes(input, result);
    }

    std::vector<TTimeCalculationEntry> entries;
    // By default a hard fixed item waits for its time; tests assign another set before Calculate
    // to change that.
    TFixedTimeHandling handling{fthWaitHard};
    std::map<int32_t, TPlayerTimes> players;
    TPlaylistTimes result;
};

TEST(NearestTimeTest, TimeOfDayAndHour) {
    // The nearest occurrence may lie on another day. Seen from 21:30, 09:00 of the same day is
    // 12.5 hours back and that of the next day 11.5 hours ahead, so the next day wins. The hourly
    // cases use only the minutes: from 23:50, five past the hour is 15 minutes ahead at 00:05,
    // against 45 minutes back.
    struct Case {
        TDateTime reference, time, expected;
        bool hourly;
    } cases[] = {
        {At(8, 50), At(9, 0, 0, 0), At(9, 0), false},
        {At(21, 30), At(9, 0, 0, 0), At(9, 0, 0, kDay + 1), false},
        {At(21, 0), At(9, 0, 0, 0), At(9, 0, 0, kDay + 1), false}, // half a day: the later
        {At(2, 0), At(23, 0, 0, 0), At(23, 0, 0, kDay - 1), false},
        {At(10, 0), At(10, 0, 0, 0), At(10, 0), false},
        {At(10, 45), At(7, 0), At(11, 0), true},
        {At(10, 20), At(7, 0), At(10, 0), true},
        {At(10, 30), At(7, 0), At(11, 0), true}, // half an hour: the later
        {At(23, 50), At(7, 5), At(0, 5, 0, kDay + 1), true},
    };
    for (const Case& c : cases) {
        TDateTime actual = c.hourly ? NearestTimeOfHour(c.reference, c.time)
                                    : NearestTimeOfDay(c.reference, c.time);
        EXPECT_TIME(actual, c.expected) << "reference " << c.reference.Value;
    }
}

TEST_F(TimeCalculationTest, RelativeCalculationAddsUpFromTheTop) {
    Add(60);
    Add(120);
    Add(30);
    // An empty base time asks for relative times: starts are running sums (0, 60, 180) and no
    // entry gets pisfRealtime.
    Calculate(TDateTime());
    EXPECT_TIME(Start(0), Secs(0));
    EXPECT_TIME(Start(1), Secs(60));
    EXPECT_TIME(Start(2), Secs(180));
    EXPECT_DOUBLE_EQ(Meta(0).GetOffset(), 0);
    EXPECT_DOUBLE_EQ(Meta(1).GetOffset(), 60);
    EXPECT_DOUBLE_EQ(Meta(2).GetOffset(), 180);
    EXPECT_TIME(result.EndTime, Secs(210));
    EXPECT_NEAR(result.TimeToEnd, 210, 1e-6);
    EXPECT_DOUBLE_EQ(result.Duration, 210);
    EXPECT_DOUBLE_EQ(result.EffectiveDuration, 210);
    EXPECT_EQ(result.RemainingCount, 3);
    EXPECT_EQ(result.BacktimingBaseTime.Value, 0);
    // -1 stands for "no time", as distinct from 0, which is a valid relative time.
    EXPECT_EQ(result.NextFixedTime.Value, -1.0);
    EXPECT_EQ(result.NextFixedItem, nullptr);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(Meta(i).GetStatusFlags().Contains(pisfRealtime)) << i;
}

TEST_F(TimeCalculationTest, BaseTimeTakesItsNearestOccurrence) {
    struct Case {
        TDateTime now, expected;
    } cases[] = {
        {At(8, 50), At(9, 0)},
        {At(21, 30), At(9, 0, 0, kDay + 1)},
        {At(21, 0), At(9, 0, 0, kDay + 1)},
    };
    Add(60);
    for (const Case& c : cases) {
        instance->SetFixedNow(c.now);
        // The base lies on a quite different date on purpose: only its time of day counts, and the
        // day comes from the clock.
        Calculate(At(9, 0, 0, 40000));
        EXPECT_TIME(result.BacktimingBaseTime, c.expected);
        EXPECT_TIME(Start(0), c.expected);
        EXPECT_TRUE(Meta(0).GetStatusFlags().Contains(pisfRealtime));
        // Counted from now, so the wait before the start is included: at 08:50 it is 600 + 60 =
        // 660 seconds. The tolerance is wider because subtracting large day numbers loses digits.
        EXPECT_NEAR(result.TimeToEnd, DateTimeToTimeValue(c.expected - c.now) + 60, 1e-3);
    }
}

TEST_F(TimeCalculationTest, HardFixedItemWaitsForItsTimeOrFollowsAtOnce) {
    // Ends at 09:58, which leaves a gap of 120 seconds before the fixed time.
    Add(58 * 60);
    Add(60, timHard, At(10, 0, 0, 0));
    Calculate(At(9, 0));
    EXPECT_TIME(Start(1), At(10, 0));
    EXPECT_NEAR(Underrun(1), 120, 1e-3);
    EXPECT_EQ(Status(1), (TPlaylistItemStatusFlags{pisfFixedStart, pisfFixedStartWait}));
    EXPECT_EQ(result.NextFixedItem, entries[1].Item);
    EXPECT_TIME(result.NextFixedTime, At(10, 0));
    EXPECT_TIME(result.EndTime, At(10, 1));

    // Without fthWaitHard the item follows at 09:58. The gap is still reported as underrun, but
    // the wait flag is gone.
    handling = {};
    Calculate(At(9, 0));
    EXPECT_TIME(Start(1), At(9, 58));
    EXPECT_NEAR(Underrun(1), 120, 1e-3);
    EXPECT_EQ(Status(1), TPlaylistItemStatusFlags{pisfFixedStart});
}

TEST_F(TimeCalculationTest, HardFixedItemCutsInSoftOneGivesWay) {
    Add(57 * 60);
    Add(5 * 60); // 09:57 - 10:02
    TTimedItem& fixed = Add(60, timHard, At(10, 0, 0, 0));
    Calculate(At(9, 0));
    EXPECT_TIME(Start(2), At(10, 0));
    // The entry before is cut by two minutes, yet the underrun stays at 0 and does not turn
    // negative.
    EXPECT_EQ(Underrun(2), 0);

    // The same list again with a soft item: it lets the previous entry finish and starts at 10:02,
    // still marked as having a fixed start.
    fixed.SetTiming(timSoft);
    Calculate(At(9, 0));
    EXPECT_TIME(Start(2), At(10, 2));
    EXPECT_EQ(Status(2), TPlaylistItemStatusFlags{pisfFixedStart});
}

TEST_F(TimeCalculationTest, ItemsStartingAfterTheFixedTimeOverflow) {
    Add(59 * 60);
    Add(2 * 60); // 09:59 - 10:01
    Add(60);     // 10:01 - 10:02
    Add(60, timHard, At(10, 0, 0, 0));
    Calculate(At(9, 0));
    // The start decides, not the end: entry 2 would begin at 10:01 and overflows, while entry 1
    // begins at 09:59 and only runs past the fixed time.
    EXPECT_TRUE(Status(2).Contains(pisfOverflow));
    EXPECT_EQ(Underrun(2), 0);
    EXPECT_FALSE(Status(1).Contains(pisfOverflow));
    EXPECT_TIME(Start(3), At(10, 0));
    EXPECT_EQ(Underrun(3), 0);
}

TEST_F(TimeCalculationTest, BacktimedItemsArePulledUpToTheFixedTime) {
    Add(30 * 60);
    Add(60, timBacktimed);
    Add(60, timBacktimed);
    Add(60, timHard, At(10, 0, 0, 0));
    Calculate(At(9, 0));
    // Counted back from 10:00 by one minute per backtimed entry: 09:59, then 09:58.
    EXPECT_TIME(Start(1), At(9, 58));
    EXPECT_TIME(Start(2), At(9, 59));
    EXPECT_TIME(Start(3), At(10, 0));
    // The first backtimed entry carries the gap for the whole block. Entry 0 ends at 09:30, so 28
    // minutes, or 1680 seconds, lie before it.
    EXPECT_EQ(Status(1), (TPlaylistItemStatusFlags{pisfFixedStart, pisfFixedStartWait}));
    EXPECT_NEAR(Underrun(1), 1680, 1e-3);
    EXPECT_EQ(Status(2), TPlaylistItemStatusFlags{pisfFixedStartWait});
    EXPECT_EQ(Status(3), TPlaylistItemStatusFlags{pisfFixedStartWait});
    // The next fixed item is the head of the backtimed block, not the hard item that the block
    // leads up to.
    EXPECT_EQ(result.NextFixedItem, entries[1].Item);
    EXPECT_TIME(result.NextFixedTime, At(9, 58));
}

TEST_F(TimeCalculationTest, AnchorIsHeardAtTheFixedTime) {
    Add(60);
    TTimedItem& fixed = Add(60, timHard, At(10, 0, 0, 0));
    fixed.SetCuePosition(ptAnchor, 5);
    Calculate(At(9, 0));
    // The anchor lies 5 seconds into the item, so the item has to start 5 seconds before 10:00.
    EXPECT_TIME(Start(1), At(9, 59, 55));
}

TEST_F(TimeCalculationTest, HourlyFixedTimeTakesTheNearestHour) {
    struct Case {
        TTimeValue before;
        TDateTime expected;
    } cases[] = {{105 * 60, At(11, 0)}, {80 * 60, At(10, 0)}};
    for (const Case& c : cases) {
        // Both cases need a fresh list; this also ends the reference to the previous case's item.
        entries.clear();
        Add(c.before); // from 09:00 to 10:45 or 10:20
        TTimedItem& fixed = Add(60, timHard, At(7, 0, 0, 0));
        // With this option the hour of 07:00 is ignored. From 10:45 the nearest full hour is
        // 11:00, from 10:20 it is 10:00, which cuts into the entry before.
        fixed.SetOptions({pioHourlyFixTime});
        Calculate(At(9, 0));
        EXPECT_TIME(Start(1), c.expected);
    }
}

TEST_F(TimeCalculationTest, UnpredictableEndHidesStartsUntilAFixedTime) {
    // An item that is not cueable has no known end, so the starts after it and the end of the list
    // become -1.
    Add(60).cueable = false;
    Add(60);
    Add(60);
    Calculate(At(9, 0));
    EXPECT_TIME(Start(0), At(9, 0));
    EXPECT_EQ(Start(1).Value, -1.0);
    EXPECT_EQ(Start(2).Value, -1.0);
    EXPECT_EQ(result.EndTime.Value, -1.0);
    EXPECT_EQ(result.TimeToEnd, -1.0);

    // A hard fixed time is known whatever came before, so times resume from there. The end is
    // 10:01, 71 minutes after 08:50.
    Add(60, timHard, At(10, 0, 0, 0));
    Calculate(At(9, 0));
    EXPECT_EQ(Start(1).Value, -1.0);
    EXPECT_EQ(Start(2).Value, -1.0);
    EXPECT_TIME(Start(3), At(10, 0));
    EXPECT_TIME(result.EndTime, At(10, 1));
    EXPECT_NEAR(result.TimeToEnd, DateTimeToTimeValue(At(10, 1) - At(8, 50)), 1e-3);
}

TEST_F(TimeCalculationTest, ExcludedItemTakesNoTime) {
    Add(60);
    Add(90, timExcluded);
    Add(60);
    Calculate(At(9, 0));
    // An excluded entry has no start, and its 90 seconds are not added: entry 2 follows entry 0 at
    // 09:01.
    EXPECT_EQ(Start(1).Value, -1.0);
    EXPECT_TIME(Start(2), At(9, 1));
    EXPECT_TIME(result.EndTime, At(9, 2));
}

TEST_F(TimeCalculationTest, PlayingItemSetsTheTimeFromItsStart) {
    Add(60);
    Add(60);
    TTimedItem& playing = Add(200);
    playing.effectiveEnd = 190;
    Add(60);
    // State, started time and player times describe the same entry and have to be in place before
    // the run; the key in players is that entry's index.
    Meta(2).SetState(pisPlaying);
    Meta(2).SetStartTime(sttStarted, At(9, 10));
    players[2] = {true, 20, 10, At(9, 10)};
    Calculate(At(9, 0));
    // Entries above the playing one can no longer be reached in order, so they are marked as
    // overflow without an underrun.
    for (size_t i : {0, 1}) {
        EXPECT_TRUE(Status(i).Contains(pisfOverflow)) << i;
        EXPECT_EQ(Underrun(i), 0) << i;
    }
    EXPECT_TIME(Start(2), At(9, 10));
    // Counts from the actual start at 09:10, not from the 09:02 that the entries above add up to,
    // and moves on by 180 seconds, less than the duration of 200.
    EXPECT_TIME(Start(3), At(9, 13));
    EXPECT_DOUBLE_EQ(Meta(2).GetCalculatedDuration(cdtRemaining), 200);

    // fthLiveBacktiming changes the remaining time of the playing entry from 200 to 180 seconds
    // with the same player times.
    handling = {fthWaitHard, fthLiveBacktiming};
    Calculate(At(9, 0));
    EXPECT_DOUBLE_EQ(Meta(2).GetCalculatedDuration(cdtRemaining), 180);
}

TEST_F(TimeCalculationTest, TimeSinceLastBreak) {
    Add(60);
    AddItem(TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get()));
    Add(60);
    Add(60);
    Calculate(At(9, 0));
    // Neither the entries before the first break nor the break itself have a value; counting
    // starts at 0 with the entry after it.
    EXPECT_EQ(Meta(0).GetStartTime(sttSinceLastBreak).Value, -1.0);
    EXPECT_EQ(Meta(1).GetStartTime(sttSinceLastBreak).Value, -1.0);
    EXPECT_TIME(Meta(2).GetStartTime(sttSinceLastBreak), Secs(0));
    EXPECT_TIME(Meta(3).GetStartTime(sttSinceLastBreak), Secs(60));
    EXPECT_TIME(Start(1), At(9, 1));
}

TEST_F(TimeCalculationTest, CommandIsExcludedAndBreakTakesNoTime) {
    Add(60);
    AddItem(TRef<IPlaylistItem>(New<TCommandPlaylistItem>(Inst()).get()));
    AddItem(TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get()));
    Add(60);
    Calculate(At(9, 0));
    // A command behaves like an excluded entry and has no start. A break does get one but has no
    // length, so it shares 09:01 with the entry behind it.
    EXPECT_EQ(Start(1).Value, -1.0);
    EXPECT_TIME(Start(2), At(9, 1));
    EXPECT_TIME(Start(3), At(9, 1));
    EXPECT_TIME(result.EndTime, At(9, 2));
}

// Each metadata is bracketed for the whole run: a second run without a change leaves every
// metadata unchanged, and a metadata whose bracket was open reports once, not per value.
TEST_F(TimeCalculationTest, MetadataReportOncePerRun) {
    Add(60);
    Add(60);
    Calculate(At(9, 0));
    // Taken after the first run, which does change the metadata; only what later runs do is of
    // interest.
    std::vector<int32_t> states;
    for (size_t i = 0; i < 2; ++i)
        states.push_back(Meta(i).GetUpdateState());
    Calculate(At(9, 0));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Meta(i).GetUpdateState(), states[i]) << "unchanged metadata " << i;

    // Lengthening the first entry changes many values of both metadata: still one report each.
    entries[0].Item->SetDuration(90);
    Calculate(At(9, 0));
    // Exactly one step further, so a second report within a run would fail here. Entry 1 changes
    // too, because its start moves from 09:01 to 09:01:30.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Meta(i).GetUpdateState(), NextUpdateState(states[i])) << "changed metadata " << i;
}

// An item that raises in the middle: the brackets of all metadata are closed all the same,
// so the values written before the failure are reported.
TEST_F(TimeCalculationTest, BracketsCloseWhenAnItemRaises) {
    Add(60);
    // Reading a cue position of this item raises, which stops the run while entry 0 is already
    // calculated and entry 2 is not.
    Add(60, timHard, At(10, 0, 0, 0)).raiseOnCue = true;
    Add(60);
    std::vector<int32_t> states;
    for (size_t i = 0; i < 3; ++i)
        states.push_back(Meta(i).GetUpdateState());
    // The exception has to pass through to the caller; closing the brackets must not swallow it.
    EXPECT_THROW(Calculate(At(9, 0)), Exception);
    EXPECT_NE(Meta(0).GetUpdateState(), states[0]) << "the first entry's bracket stayed open";
    EXPECT_TIME(Start(0), At(9, 0));
    // Shows how far the run got: entries 0 and 1 are summed up as 60 + 60, entry 2 is missing.
    EXPECT_DOUBLE_EQ(result.EffectiveDuration, 120);
}

} // namespace
} // namespace kestrova::test
