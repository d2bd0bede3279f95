/*
 * Checks the texts that tell how long it is until an item's ramps, counted from its cue-in or from
 * the position of an audio source. Items with chosen cue points and a fake source with a set
 * position go straight into the formatting functions, and the resulting strings are compared. No
 * playback runs, so the expected times follow from the numbers alone.
 */
#include "core/contracts/audio_source.h"
#include "core/ramp_countdown.h"
#include "cueable_test_support.h"
#include "support/fake_playback_device.h"

namespace kestrova::test {

namespace {

class RampCountdownTest : public TCueableFixture {
protected:
    // 200 s, Cue In 10, ramps at 25, 40 and 250 (after the end).
    TRef<IPlaylistItem> RampedItem() {
        auto item = NewCueable(200);
        item->SetCuePosition(ptCueIn, 10);
        item->SetCuePosition(ptRamp1, 25);
        item->SetCuePosition(ptRamp2, 40);
        item->SetCuePosition(ptRamp3, 250);
        return TRef<IPlaylistItem>(item.get());
    }
    static TRef<IAudioSource> Source(bool cueable, TTimeValue position) {
        auto source = MakeRef<TFakeAudioSource>();
        source->Cueable = cueable;
        source->Position = position;
        return TRef<IAudioSource>(source.get());
    }
};

} // namespace

TEST_F(RampCountdownTest, CountdownTexts) {
    struct TCase {
        const char* what;
        TRef<IAudioSource> source;
        bool nextOnly;
        std::string text;
    };
    // Without a usable source the count starts at Cue In: 25 - 10 = 15 s, 40 - 10 = 30 s, and the
    // ramp at 250 is cut to the end, 200 - 10 = 190 s or 03:10. At position 30 the first ramp is
    // gone, leaving 10 and 170 s. At 260 even the cut ramp has passed.
    const TCase cases[] = {
        {"from Cue In", nullptr, false, "00:15|00:30|03:10"},
        {"next from Cue In", nullptr, true, "00:15"},
        {"a source that is not cueable", Source(false, 30), false, "00:15|00:30|03:10"},
        {"from the source, the first ramp passed", Source(true, 30), false, "00:10|02:50"},
        {"a ramp at the very position does not count", Source(true, 40), true, "02:40"},
        {"all passed", Source(true, 260), false, ""},
    };
    auto item = RampedItem();
    for (const auto& c : cases)
        EXPECT_EQ(GetItemRampCountdownText(item, c.source, c.nextOnly, "nn:ss", "|"), c.text)
            << c.what;
    // Counted from 0, the ramps appear at their own positions, with the third again cut to 200 s,
    // or 03:20.
    EXPECT_EQ(GetRampCountdownText(item, false, "nn:ss", 0, "|"), "00:25|00:40|03:20");
}

TEST_F(RampCountdownTest, RampsBoundedByTheDisplayEndAndRaisedToCueIn) {
    auto item = NewCueable(200);
    item->SetCuePosition(ptCueIn, 10);
    item->SetCuePosition(ptCueOut, 5);
    item->SetCuePosition(ptRamp1, 8);
    // The ramp at 8 is raised to the cue-in at 10, and from position 2 that leaves 8 s. The
    // cue-out at 5 does not pull it back, which would give 00:03.
    EXPECT_EQ(GetRampCountdownText(TRef<IPlaylistItem>(item.get()), true, "nn:ss", 2, "|"),
              "00:08");
    item->SetCuePosition(ptRamp1, 0); // not set: never counts
    // The unset ramp must be dropped before the raising step; lifted to 10, it would show 00:08
    // again.
    EXPECT_EQ(GetRampCountdownText(TRef<IPlaylistItem>(item.get()), true, "nn:ss", 2, "|"), "");
}

TEST_F(RampCountdownTest, FormattedRampTimes) {
    struct TCase {
        const char* what;
        TRef<IAudioSource> source;
        bool nextOnly;
        bool truncate;
        bool showPassed;
        std::string text;
    };
    // Truncating takes one leading zero off 00:10. At 300 no ramp is ahead, so asking for the next
    // one gives an empty text, or a single 00:00 when passed ramps are shown.
    const TCase cases[] = {
        {"all from Cue In", nullptr, false, false, false, "00:15 00:30 03:10"},
        {"passed left out", Source(true, 30), false, false, false, "00:10 02:50"},
        {"passed shown as 0", Source(true, 30), false, false, true, "00:00 00:10 02:50"},
        {"next, truncated", Source(true, 30), true, true, false, "0:10"},
        {"next of none", Source(true, 300), true, false, false, ""},
        {"next of none, shown", Source(true, 300), true, false, true, "00:00"},
    };
    auto item = RampedItem();
    for (const auto& c : cases)
        EXPECT_EQ(FormatRampTimes(item, c.source, "nn:ss", c.nextOnly, c.truncate, c.showPassed,
                                  " "),
                  c.text)
            << c.what;
    // Showing passed ramps is on here, yet the text stays empty: a ramp that was never set does
    // not count as passed.
    EXPECT_EQ(FormatRampTimes(TRef<IPlaylistItem>(NewItem().get()), nullptr, "nn:ss", false,
                              false, true, " "),
              "");
}

} // namespace kestrova::test
