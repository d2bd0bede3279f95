// Source controls over silence items on the test device, on the manual clock: construction and
// the cue data handed to the source, commands, cue events, fades and the ends of an item.

#include "core/audio_device_config.h"
#include "core/format.h"
#include "core/ini_file_configuration.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "support/source_control_fixture.h"
#include "support/test_files.h"

#include <algorithm>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {

using TCues = std::vector<std::pair<TCuePositionType, TTimeValue>>;

// Adds two views of the test source behind a control to the shared fixture. The clock is manual,
// so a position or state that depends on time moves only when a test advances it.
class SourceControlTest : public SourceControlFixture {
protected:
    // The cast gives a null reference for any other kind of source, and callers dereference the
    // result unchecked, so use it only with controls over silence items.
    static TRef<TTestSilenceSource> SilenceOf(const TRef<TBaseSourceControl>& control) {
        return TRef<TTestSilenceSource>(dynamic_cast<TTestSilenceSource*>(control->GetSource().get()));
    }
    // The source's cue items as "Marker <type> <position>", "EOFWarning <position>" or
    // "Track <position>".
    static std::vector<std::string> CueItemsOf(const TRef<TBaseSourceControl>& control) {
        std::vector<std::string> texts;
        for (const auto& item : SilenceOf(control)->CueItems()) {
            // One decimal is enough to tell the cues apart and lets positions be compared as exact
            // text, for example 165 as "165.0".
            std::string position = Format("%.1f", item->GetPosition());
            // The checks run from marker to end warning to the rest. Whatever supports neither
            // interface, such as a track item, is listed as "Other".
            if (auto marker = Supports<IMarkerCueDataitem>(item))
                texts.push_back(Format("Marker %d ", static_cast<int>(marker->GetPositionType())) + position);
            else if (Supports<IEOFWarningCueDataItem>(item))
                texts.push_back("EOFWarning " + position);
            else
                texts.push_back("Other " + position);
        }
        return texts;
    }
};

TEST_F(SourceControlTest, TheTestDeviceBuildsSilenceOfTheItem) {
    ASSERT_EQ(devices->IndexOfID("TEST:1"), 0);
    TRef<IPlaylistItem> item = Silence(180);
    TRef<IAudioSource> source = item->BuildSource(Device(), nullptr);
    // Has to be an ASSERT, since the next line reads the first recorded call.
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(device->Calls[0].Operation, "VirtualFile");
    EXPECT_TRUE(source->IsCueable());
    EXPECT_DOUBLE_EQ(source->GetDuration(), 180.0);

    TRef<IPlaylistItem> stream(New<TInfiniteStreamPlaylistItem>(Inst()).get());
    TRef<IAudioSource> endless = stream->BuildSource(Device(), nullptr);
    EXPECT_EQ(device->Calls.back().Operation, "NetworkStream");
    EXPECT_FALSE(endless->IsCueable());
    endless->Start();
    // Ten minutes pass on the manual clock; an endless source must not reach an end on the way.
    Advance(600000, 60000);
    EXPECT_TRUE(endless->GetIsPlaying());
}

// The cue-in moves only the starting position. The duration stays that of the whole source, 180
// and not 178.
TEST_F(SourceControlTest, ANewControlStandsAtTheCueInWithTheSourcesDuration) {
    TRef<IPlaylistItem> item = Silence(180, {{ptCueIn, 2.0}});
    auto control = Control(item);
    EXPECT_EQ(control->GetState(), scsStopped);
    EXPECT_TRUE(control->IsCueable());
    EXPECT_DOUBLE_EQ(control->GetDuration(), 180.0);
    EXPECT_DOUBLE_EQ(item->GetDuration(), 180.0);
    EXPECT_DOUBLE_EQ(control->GetPosition(), 2.0);
}

// A stream cannot be positioned, so the position calls have to be ignored quietly: no exception,
// no change of state and zeros for duration and position.
TEST_F(SourceControlTest, AStreamControlHasNoPositions) {
    TRef<IPlaylistItem> stream(New<TInfiniteStreamPlaylistItem>(Inst()).get());
    auto control = Control(stream);
    EXPECT_FALSE(control->IsCueable());
    EXPECT_DOUBLE_EQ(control->GetDuration(), 0.0);
    EXPECT_DOUBLE_EQ(control->GetPosition(), 0.0);
    control->SetPosition(20);
    // On a cueable control this call starts playback near the end; here it must leave the control
    // stopped.
    control->EndMon(-1);
    EXPECT_EQ(control->GetState(), scsStopped);
    EXPECT_FALSE(control->IsPlaying());
    // Not at construction, nor when the item changes.
    stream->SetTitle("Another stream");
    // The title change reaches the control asynchronously. Without settling first, the count below
    // could be read before the change was handled and would prove nothing.
    clock.WaitUntilSettled();
    auto source = TRef<TTestInfiniteSilenceSource>(
        dynamic_cast<TTestInfiniteSilenceSource*>(control->GetSource().get()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->CueDataCount(), 0);
}

// One row of the cue data table. An eofWarning of 0 asks for no warning, and the order of the
// expected texts does not matter because both sides are sorted.
struct TCueDataCase {
    const char* name;
    TCues cues;
    TTimeValue eofWarning;
    std::vector<std::string> expected;
};

// The warning lies its length before the cue-out, or before the end if there is none: 180 - 5 =
// 175, with a cue-out at 170 it is 170 - 5 = 165. A warning of 200 would give -20 and is held at
// 0.
TEST_F(SourceControlTest, TheSourceGetsTheItemsCueDataWithMarkers) {
    const std::vector<TCueDataCase> cases = {
        {"no warning", {}, 0, {}},
        {"warning 5", {}, 5, {"EOFWarning 175.0"}},
        {"warning 5, Cue Out 170", {{ptCueOut, 170}}, 5,
         {"EOFWarning 165.0", Format("Marker %d 170.0", int(ptCueOut))}},
        {"warning longer than the item", {}, 200, {"EOFWarning 0.0"}},
        {"positions", {{ptCueIn, 2}, {ptStartNext, 170}, {ptCueOut, 175}}, 0,
         {Format("Marker %d 2.0", int(ptCueIn)), Format("Marker %d 170.0", int(ptStartNext)),
          Format("Marker %d 175.0", int(ptCueOut))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = Control(Silence(180, c.cues));
        // Set after construction and read back without settling, so the control has to renew the
        // source's cue data within this call.
        control->SetEOFWarning(c.eofWarning);
        std::vector<std::string> items = CueItemsOf(control);
        // Sorting both lists compares only their contents, so the table does not fix the order in
        // which the control adds markers and the warning.
        std::sort(items.begin(), items.end());
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items, expected);
    }
}

// Cue items that the playlist item already carries are passed on next to the markers made from its
// cue positions.
TEST_F(SourceControlTest, TheItemsOwnCueItemsComeAlong) {
    TRef<IPlaylistItem> item = Silence(180, {{ptCueOut, 175}});
    item->GetCueData()->Add(TRef<IInterface>(New<TTrackCueDataItem>(Inst()).get()));
    item->GetCueData()->GetItem(0)->SetPosition(60);
    auto control = Control(item);
    // Not sorted here: the item's own cue item is expected ahead of the marker.
    EXPECT_EQ(CueItemsOf(control),
              (std::vector<std::string>{"Other 60.0", Format("Marker %d 175.0", int(ptCueOut))}));
}

// Changing a cue position of the item has to renew the source's cue data and put a stopped control
// back to its cue-in.
TEST_F(SourceControlTest, AChangedItemResetsTheStoppedSource) {
    TRef<IPlaylistItem> item = Silence(180, {{ptCueIn, 2}, {ptCueOut, 175}});
    auto control = Control(item);
    // Moves away from the cue-in, so that the 2.0 at the end can only come from the reset.
    control->SetPosition(50);
    // Drops what construction and SetPosition posted; otherwise the count of exactly one change
    // below would include it.
    ClearPosted();
    item->SetCuePosition(ptCueOut, 160);
    clock.WaitUntilSettled();
    auto changes = DataOf("SOURCECONTROL_CHANGE");
    ASSERT_EQ(changes.size(), 1u);
    // The largest 32-bit value, with every bit set. A change of the volume alone is told with 1
    // instead, as the volume test below expects.
    EXPECT_EQ(changes[0][0].AsLongWord(), 4294967295u);
    EXPECT_EQ(CueItemsOf(control),
              (std::vector<std::string>{Format("Marker %d 2.0", int(ptCueIn)),
                                        Format("Marker %d 160.0", int(ptCueOut))}));
    EXPECT_DOUBLE_EQ(control->GetPosition(), 2.0);
}

// Walks one control through its states and checks that commands which do not fit the current state
// change nothing.
TEST_F(SourceControlTest, PlayPauseAndStop) {
    auto control = Control(Silence(180, {{ptCueIn, 2}}));
    control->Pause(); // not playing: nothing
    control->FadeOut();
    EXPECT_EQ(control->GetState(), scsStopped);
    EXPECT_FALSE(control->IsPlaying());
    control->Play();
    EXPECT_EQ(control->GetState(), scsPlaying);
    EXPECT_TRUE(control->IsPlaying());
    // Exact equality works because the manual clock stands still between Play and this line.
    EXPECT_EQ(control->GetStartTime(), instance->FakeNow());
    EXPECT_DOUBLE_EQ(control->GetStartPosition(), 2.0);
    EXPECT_FALSE(control->IsAfterStartNext());
    Advance(3000);
    // Taken after three seconds have passed, so a second Play that restarted anything would give a
    // different start time or a start position of about 5.
    const TDateTime started = control->GetStartTime();
    control->Play(); // already playing: nothing
    EXPECT_EQ(control->GetStartTime(), started);
    EXPECT_DOUBLE_EQ(control->GetStartPosition(), 2.0);
    control->Pause();
    EXPECT_EQ(control->GetState(), scsPaused);
    // Cue-in 2 plus three seconds played gives 5; the tolerance allows for the granularity of the
    // position.
    EXPECT_NEAR(control->GetPosition(), 5.0, 0.02);
    control->FadeOut(); // paused: nothing
    EXPECT_EQ(control->GetState(), scsPaused);
    EXPECT_TRUE(SilenceOf(control)->Fades().empty());
    control->Stop();
    EXPECT_EQ(control->GetState(), scsStopped);
    // Stop goes back to the cue-in, not to 0 and not to the position of the pause.
    EXPECT_DOUBLE_EQ(control->GetPosition(), 2.0);
}

// One row of the fade table. With a position in "at" the test fades by command; with 0 it lets
// playback run over the fade marker.
struct TFadeCase {
    const char* name;
    TCues cues;
    TTimeValue itemFade;
    TSourceControlOptions options;
    bool fadeOutToCueOut;
    TTimeValue at;     // where the manual fade is asked for; 0 for the automatic one
    TTimeValue expected;
};

// A fade is cut to the time left: from 178 to 180 leaves 2, and from 150 to a cue-out at 153
// leaves 3 of 5. Fading to the cue-out takes all of 160 - 150 = 10. Hook mode runs from hook fade
// to hook out, 48 - 40 = 8, although the item says 5. A loop has no end to respect, so at 178 it
// still gets its full 5.
TEST_F(SourceControlTest, FadeLengths) {
    const std::vector<TFadeCase> cases = {
        {"manual near the end", {}, 0, {}, false, 178, 2},
        {"manual, item fade", {}, 3, {}, false, 100, 3},
        {"automatic", {{ptFadeOut, 150}, {ptCueOut, 160}}, 5, {scoAutoFadeOut}, false, 0, 5},
        {"automatic, near cue out", {{ptFadeOut, 150}, {ptCueOut, 153}}, 5, {scoAutoFadeOut}, false, 0, 3},
        {"automatic to cue out", {{ptFadeOut, 150}, {ptCueOut, 160}}, 5, {scoAutoFadeOut}, true, 0, 10},
        {"hook mode", {{ptHookIn, 30}, {ptHookFade, 40}, {ptHookOut, 48}}, 5,
         {scoAutoFadeOut, scoHookMode}, false, 0, 8},
        {"looping", {}, 0, {scoLoop}, false, 178, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGlobalOptions global = instance->GetOptions();
        // Set or cleared for each row, because the instance is shared: the flag from the
        // "automatic to cue out" row would otherwise still hold for the rows after it.
        if (c.fadeOutToCueOut) global.Include(goFadeOutToCueOut);
        else global.Exclude(goFadeOutToCueOut);
        instance->SetOptions(global);
        TRef<IPlaylistItem> item = Silence(180, c.cues);
        item->SetFadeDuration(c.itemFade);
        auto control = Control(item);
        control->SetOptions(c.options);
        if (c.at > 0) {
            control->SetPosition(c.at);
            control->Play();
            control->FadeOut();
        } else {
            // Hook mode fades at its own marker, so the start is taken from that one. Playing 1.5
            // seconds from one second before it ends half a second into the fade, and even the
            // shortest automatic fade of 3 seconds is still running when the state is checked.
            TTimeValue marker = item->GetCuePosition(c.options.Contains(scoHookMode) ? ptHookFade : ptFadeOut);
            control->SetPosition(marker - 1);
            control->Play();
            Advance(1500);
        }
        std::vector<TTimeValue> fades = SilenceOf(control)->Fades();
        // Exactly one fade may have been started; the ASSERT also guards the index below.
        ASSERT_EQ(fades.size(), 1u);
        EXPECT_NEAR(fades[0], c.expected, 0.02);
        EXPECT_EQ(control->GetState(), scsFading);
        control->Stop();
    }
}

// The posted duration counts from the latest Play. Ten seconds are played before the pause, the
// five paused seconds do not move the position, and the rest runs from 10 to 28, which gives 18
// rather than 28.
TEST_F(SourceControlTest, TheEndAtCueOutPostsThePlaybackDuration) {
    auto control = Control(Silence(180, {{ptCueOut, 28}}));
    control->SetOptions({scoAutoCueOut});
    control->Play();
    Advance(10000);
    control->Pause();
    Advance(5000);
    control->Play();
    // Brings the position to 10 + 17.5 = 27.5, just short of the cue-out; the next second passes
    // it.
    Advance(17500);
    EXPECT_EQ(control->GetState(), scsPlaying);
    Advance(1000);
    EXPECT_EQ(control->GetState(), scsEOF);
    EXPECT_FALSE(control->IsPlaying());
    auto eof = DataOf("SOURCECONTROL_EOF");
    ASSERT_EQ(eof.size(), 1u);
    EXPECT_NEAR(eof[0][0].AsDouble(), 18.0, 0.02);
    EXPECT_NEAR(control->GetPosition(), 28.0, 0.02);
}

// Three controls reach their ends within the same 19 seconds. The first two play 2 to 20, which
// takes 18 seconds, and the third plays its hook from 30 to 45, which takes 15.
TEST_F(SourceControlTest, RewindAndLoopAtTheCueOut) {
    auto rewinding = Control(Silence(180, {{ptCueIn, 2}, {ptCueOut, 20}}));
    rewinding->SetOptions({scoAutoCueOut, scoAutoRewind});
    auto looping = Control(Silence(180, {{ptCueIn, 2}, {ptCueOut, 20}}));
    looping->SetOptions({scoAutoCueOut, scoLoop});
    auto hookLooping = Control(Silence(180, {{ptCueIn, 2}, {ptHookIn, 30}, {ptHookOut, 45}}));
    hookLooping->SetOptions({scoAutoCueOut, scoLoop, scoHookMode});
    rewinding->Play();
    looping->Play();
    hookLooping->Play();
    TDateTime started = looping->GetStartTime();
    // One second after its end the looping control is near 2 + 1 = 3, and the hook loop is four
    // seconds into its second pass, near 34. The ranges below leave room around these values.
    Advance(19000);
    EXPECT_EQ(rewinding->GetState(), scsStopped);
    EXPECT_DOUBLE_EQ(rewinding->GetPosition(), 2.0);
    EXPECT_EQ(looping->GetState(), scsPlaying);
    EXPECT_GE(looping->GetPosition(), 2.0);
    EXPECT_LT(looping->GetPosition(), 4.0);
    // A jump back to the start of the loop is not a new Play, so the start time must stay.
    EXPECT_EQ(looping->GetStartTime(), started);
    EXPECT_NEAR(looping->GetPlaybackDuration(), 19.0, 0.02); // counted from the first Play
    EXPECT_EQ(hookLooping->GetState(), scsPlaying);
    EXPECT_GE(hookLooping->GetPosition(), 30.0); // again from the hook-in
    EXPECT_LT(hookLooping->GetPosition(), 35.0);
    EXPECT_EQ(DataOf("SOURCECONTROL_EOF").size(), 1u); // the rewinding one only
    hookLooping->Stop();
}

// During a fade the source's volume belongs to the fade. A new volume is remembered and reaches
// the source only when the fade is over, before the end is posted.
TEST_F(SourceControlTest, AVolumeSetDuringAFadeWaitsForTheEnd) {
    TRef<IPlaylistItem> item = Silence(180, {{ptCueOut, 120}});
    item->SetFadeDuration(30);
    auto control = Control(item);
    control->SetOptions({scoAutoCueOut});
    // From 100 the cue-out at 120 is 20 seconds away, so the 21 seconds below are sure to pass it.
    control->SetPosition(100);
    control->Play();
    control->FadeOut();
    // Observes the source itself, so that its volume messages land in the same record as the
    // control's messages and their order can be compared.
    control->GetSource()->AddObserver(observer->Handle());
    ClearPosted();
    control->SetVolume(-6);
    // The source still has its old volume directly after the call.
    EXPECT_FLOAT_EQ(control->GetSource()->GetVolume(), 0.0f);
    Advance(21000);
    EXPECT_FLOAT_EQ(control->GetSource()->GetVolume(), -6.0f);
    EXPECT_EQ(control->GetState(), scsEOF);
    // The source had its volume back before the end was told.
    std::vector<std::string> order;
    for (const auto& posted : Posted())
        if (posted.type == "TESTSOURCE_VOLUME" || posted.type == "SOURCECONTROL_EOF")
            order.push_back(posted.type);
    // Comparing the whole list also proves that the source was given a volume only once and that
    // one end was posted.
    EXPECT_EQ(order, (std::vector<std::string>{"TESTSOURCE_VOLUME", "SOURCECONTROL_EOF"}));
    ASSERT_FALSE(DataOf("TESTSOURCE_VOLUME").empty());
    EXPECT_DOUBLE_EQ(DataOf("TESTSOURCE_VOLUME")[0][0].AsDouble(), -6.0);
    control->GetSource()->RemoveObserver(observer->Handle());
    auto changes = DataOf("SOURCECONTROL_CHANGE");
    ASSERT_FALSE(changes.empty());
    // The first change after ClearPosted comes from SetVolume and carries 1, unlike the full value
    // expected after Play at the end of this test.
    EXPECT_EQ(changes[0][0].AsLongWord(), 1u);
    ClearPosted();
    control->Stop();
    control->Play();
    EXPECT_EQ(DataOf("SOURCECONTROL_CHANGE").back()[0].AsLongWord(), 4294967295u);
}

// The start-next marker has to be reported for a control that is already fading as well as for one
// that plays normally, once for each.
TEST_F(SourceControlTest, StartNextIsReportedInAnyState) {
    auto playing = Control(Silence(180, {{ptStartNext, 10}}));
    TRef<IPlaylistItem> longFade = Silence(180, {{ptStartNext, 10}});
    // Long enough that the fade is still running after the two seconds below, which take both
    // controls from 9 past the marker at 10.
    longFade->SetFadeDuration(30);
    auto fading = Control(longFade);
    for (auto* control : {&playing, &fading}) {
        (*control)->SetPosition(9);
        (*control)->Play();
    }
    fading->FadeOut();
    // Removes the changes caused by positioning, playing and fading, so the two left below are
    // those of the marker, one for each control.
    ClearPosted();
    Advance(2000);
    EXPECT_EQ(fading->GetState(), scsFading);
    for (auto* control : {&playing, &fading}) EXPECT_TRUE((*control)->IsAfterStartNext());
    EXPECT_EQ(DataOf("SOURCECONTROL_STARTNEXT").size(), 2u);
    std::vector<uint32_t> changes;
    for (const auto& data : DataOf("SOURCECONTROL_CHANGE")) changes.push_back(data[0].AsLongWord());
    EXPECT_EQ(changes, (std::vector<uint32_t>{4294967295u, 4294967295u}));
    playing->Play(); // Play does not apply while playing: the flag stays
    EXPECT_TRUE(playing->IsAfterStartNext());
}

// Positioning after the end leaves the control paused, so Play continues from the chosen place
// instead of the beginning. End monitoring starts playback a given time before the end.
TEST_F(SourceControlTest, PositionAndEndMonitoring) {
    auto control = Control(Silence(180, {{ptCueOut, 20}}));
    control->SetOptions({scoAutoCueOut});
    control->SetPosition(15);
    control->Play();
    // The cue-out is five seconds away, so six seconds take the control safely to its end.
    Advance(6000);
    ASSERT_EQ(control->GetState(), scsEOF);
    control->SetPosition(10);
    EXPECT_EQ(control->GetState(), scsPaused);
    control->Play();
    EXPECT_DOUBLE_EQ(control->GetStartPosition(), 10.0);
    control->Stop();

    auto monitored = Control(Silence(180, {{ptCueOut, 180}}));
    // -1 selects the default length, which shows as ten seconds here: 180 - 10 = 170. An explicit
    // 3 below gives 177.
    monitored->EndMon(-1);
    EXPECT_EQ(monitored->GetState(), scsPlaying);
    EXPECT_TRUE(monitored->IsPlaying());
    EXPECT_DOUBLE_EQ(monitored->GetPosition(), 170.0);
    monitored->Stop();
    monitored->EndMon(3);
    EXPECT_DOUBLE_EQ(monitored->GetPosition(), 177.0);
    monitored->Stop();
}

// A control in scsEOF must start again on EndMon without a Stop or SetPosition in between.
TEST_F(SourceControlTest, EndMonitoringAtTheEndPlaysAgain) {
    auto control = Control(Silence(180, {{ptCueOut, 20}}));
    control->SetOptions({scoAutoCueOut});
    control->SetPosition(19);
    control->Play();
    Advance(2000);
    ASSERT_EQ(control->GetState(), scsEOF);
    control->EndMon(5);
    EXPECT_EQ(control->GetState(), scsPlaying);
    EXPECT_TRUE(control->IsPlaying());
    control->Stop();
}

// Only logging and action lists are handed on to the source. Hook mode stays with the control and
// moves its position from the cue-in 2 to the hook-in 30.
TEST_F(SourceControlTest, OptionsSwitchTheSourcesOptionsAndHookIn) {
    auto control = Control(Silence(180, {{ptCueIn, 2}, {ptHookIn, 30}}));
    ClearPosted();
    control->SetOptions({scoLogging, scoWorkActionLists, scoHookMode});
    EXPECT_EQ(control->GetSource()->GetOptions(),
              (TAudioSourceOptions{asoLogging, asoWorkActionLists}));
    EXPECT_DOUBLE_EQ(control->GetPosition(), 30.0);
    // Three options set in one call are told as one change.
    EXPECT_EQ(DataOf("SOURCECONTROL_CHANGE").size(), 1u);
}

TEST_F(SourceControlTest, AReleasedControlLeavesItsSourcePlaying) {
    TRef<IPlaylistItem> item = Silence(180);
    auto control = Control(item);
    control->Play();
    // The test needs its own reference, taken before the control is released, to look at the
    // source afterwards.
    TRef<IAudioSource> source = control->GetSource();
    control = nullptr;
    clock.WaitUntilSettled();
    EXPECT_TRUE(source->GetIsPlaying());
    item->SetCuePosition(ptCueOut, 100); // reaches no control
    // With the control gone, the test has to end the playback itself.
    source->Stop();
}

// An error from the device while building must reach the caller with its text unchanged, and no
// half-made control may be returned.
TEST_F(SourceControlTest, AFailingBuildRaisesOutOfCreation) {
    TRef<IPlaylistItem> item = Silence(180);
    item->SetTitle("Broken");
    device->FailingTitles["Broken"] = "The card is gone.";
    try {
        Control(item);
        // FAIL records the failure and returns from the test, so the catch below does not see it.
        FAIL() << "a control was made without a source";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "The card is gone.");
    }
}

// Both ways of creating a control must check for the missing device first. In the multi-playlist
// case the playlist is null too, yet the message expected is the one about the device.
TEST_F(SourceControlTest, WithoutADeviceBuildingRaisesInsteadOfCrashing) {
    const TInstanceRef inst(instance.get());
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "from a multi-playlist" : "from the item");
        try {
            if (multi)
                TBaseSourceControl::CreateFromMultiPlaylist(inst, Silence(180), nullptr, TRegions{}, nullptr, nullptr);
            else
                TBaseSourceControl::Create(inst, Silence(180), nullptr, nullptr);
            FAIL() << "a control was made without a device";
        } catch (const EMessage& e) {
            EXPECT_STREQ(e.what(), "No audio device.");
        }
    }
}

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

// The configuration lives in a fresh temporary folder, so no stored choice of device can influence
// the default.
TEST_F(SourceControlTest, TheTestDeviceIsTheDefaultPlaybackDevice) {
    TTempFolder folder;
    instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    auto config = New<TAudioDeviceConfig>(Inst());
    TRef<IAudioDevice> chosen = config->GetDefaultDevice(adtPlayback);
    EXPECT_EQ(chosen.get(), static_cast<IAudioDevice*>(device.get()));
    config = nullptr;
}

// The second item starts at 25 and lasts 30, so the mix ends at 55; the overlap of five seconds
// counts once. The control gets a new silence item of that length, while the device is still
// handed the item given by the caller.
TEST_F(SourceControlTest, AMixPlaysForANewSilenceItem) {
    TRef<IMultiPlaylist> mix = factory->CreateMultiPlaylist();
    mix->AddItem(Silence(30), 0, false, 0, 0);
    mix->AddItem(Silence(30), 25, false, 0, 0);
    TRef<IPlaylistItem> given = Silence(10);
    TRegions regions;
    regions.set(0);
    auto control = TBaseSourceControl::CreateFromMultiPlaylist(Inst(), given, mix, regions,
                                                               Device(), nullptr);
    EXPECT_NE(control->GetItem().get(), given.get());
    EXPECT_TRUE(Supports<ISilencePlaylistItem>(control->GetItem()));
    EXPECT_DOUBLE_EQ(control->GetItem()->GetDuration(), 55.0);
    EXPECT_DOUBLE_EQ(control->GetDuration(), 55.0);
    ASSERT_EQ(device->Calls.size(), 1u);
    const TDeviceCall& call = device->Calls[0];
    EXPECT_EQ(call.Operation, "Multi");
    EXPECT_EQ(call.Item.get(), given.get());
    EXPECT_EQ(call.Items.get(), mix.get());
    EXPECT_TRUE(call.Regions == regions);
    EXPECT_FALSE(call.Failsafe);
    EXPECT_TRUE(Supports<IMultiAudioSource>(control->GetSource()));
}

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

// One row of the cue event table. The state is kept as text so that a failure prints a readable
// word instead of an enum number.
struct TCueEventCase {
    const char* name;
    TCuePositionType type;
    TSourceControlOptions options;
    const char* expected; // the state after the marker was passed
};

// Plain markers act only outside hook mode and hook markers only inside it, each with its own
// automatic option. Cue-in, outro, ramp and anchor change nothing even with both options on.
TEST_F(SourceControlTest, CueEventsActOnlyUnderTheirOptions) {
    const TSourceControlOptions none;
    const std::vector<TCueEventCase> cases = {
        {"fade-out marker", ptFadeOut, {scoAutoFadeOut}, "fading"},
        {"fade-out marker without automatic fade", ptFadeOut, none, "playing"},
        {"fade-out marker in hook mode", ptFadeOut, {scoAutoFadeOut, scoHookMode}, "playing"},
        {"hook fade", ptHookFade, {scoAutoFadeOut, scoHookMode}, "fading"},
        {"hook fade outside hook mode", ptHookFade, {scoAutoFadeOut}, "playing"},
        {"cue-out marker", ptCueOut, {scoAutoCueOut}, "eof"},
        {"cue-out marker without automatic cue-out", ptCueOut, none, "playing"},
        {"cue-out marker in hook mode", ptCueOut, {scoAutoCueOut, scoHookMode}, "playing"},
        {"hook out", ptHookOut, {scoAutoCueOut, scoHookMode}, "eof"},
        {"hook out outside hook mode", ptHookOut, {scoAutoCueOut}, "playing"},
        {"cue-in marker", ptCueIn, {scoAutoFadeOut, scoAutoCueOut}, "playing"},
        {"outro", ptOutro, {scoAutoFadeOut, scoAutoCueOut}, "playing"},
        {"ramp", ptRamp1, {scoAutoFadeOut, scoAutoCueOut}, "playing"},
        {"anchor", ptAnchor, {scoAutoFadeOut, scoAutoCueOut}, "playing"},
    };
    auto stateText = [](TSourceControlState state) {
        switch (state) {
        case scsPlaying: return "playing";
        case scsFading: return "fading";
        case scsEOF: return "eof";
        case scsPaused: return "paused";
        default: return "stopped";
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = Control(Silence(180, {{c.type, 50}}));
        control->SetOptions(c.options);
        // Positioned after the options, because switching to hook mode can move the position. From
        // 49, 1.5 seconds of playing pass the marker at 50 by half a second.
        control->SetPosition(49);
        control->Play();
        Advance(1500);
        EXPECT_EQ(stateText(control->GetState()), std::string(c.expected));
        control->Stop();
    }
}

// Amplification, tempo and pitch are taken over when the control is made, and a later change of
// the item follows through its notification, which needs the clock to settle.
TEST_F(SourceControlTest, TheItemsSoundSettingsReachTheSource) {
    TRef<IPlaylistItem> item = Silence(180);
    item->SetAmplification(-3);
    item->SetTempo(4);
    item->SetPitch(-2);
    auto control = Control(item);
    EXPECT_FLOAT_EQ(control->GetSource()->GetAmplification(), -3.0f);
    EXPECT_FLOAT_EQ(control->GetSource()->GetTempo(), 4.0f);
    EXPECT_FLOAT_EQ(control->GetSource()->GetPitch(), -2.0f);
    item->SetTempo(-5); // a change of the item reaches the source too
    clock.WaitUntilSettled();
    EXPECT_FLOAT_EQ(control->GetSource()->GetTempo(), -5.0f);
}

// The hook-in replaces the cue-in as the place Stop returns to: 30, not 2.
TEST_F(SourceControlTest, StopInHookModeWaitsAtTheHookIn) {
    auto control = Control(Silence(180, {{ptCueIn, 2}, {ptHookIn, 30}}));
    control->SetOptions({scoHookMode});
    control->SetPosition(100);
    control->Play();
    Advance(1000);
    control->Stop();
    EXPECT_DOUBLE_EQ(control->GetPosition(), 30.0);
}

// The build waits on the manual clock, so it has to run on another thread while this one advances
// the time; on the same thread it would never finish.
TEST_F(SourceControlTest, ABuildTakesItsTimeOnTheClock) {
    device->BuildMilliseconds = 2000;
    TRef<IPlaylistItem> item = Silence(180);
    auto building = std::async(std::launch::async, [&] { return Control(item); });
    while (device->CallCount() == 0) std::this_thread::yield();
    clock.WaitUntilSettled();
    // A wait of zero only asks whether the build is done; it must not be before the clock has
    // moved.
    EXPECT_EQ(building.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    Advance(2000);
    // This limit is in real time and only bounds a hang; get() below would otherwise block without
    // end.
    ASSERT_EQ(building.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(building.get()->GetState(), scsStopped);
}

// The device's setting counts when a source is built: the first control, made before it was
// switched on, can still move, the second cannot.
TEST_F(SourceControlTest, SourcesCanRefuseAnotherDevice) {
    auto other = MakeRef<TFakePlaybackDevice>("TEST:2");
    auto willing = Control(Silence(180));
    device->SourcesRefuseDeviceChange = true;
    auto refusing = Control(Silence(180));
    EXPECT_TRUE(willing->GetSource()->CanChangeDevice(TRef<IPlaybackDevice>(other.get()), nullptr));
    EXPECT_FALSE(refusing->GetSource()->CanChangeDevice(TRef<IPlaybackDevice>(other.get()), nullptr));
    willing->GetSource()->ChangeDevice(TRef<IPlaybackDevice>(other.get()), nullptr);
    EXPECT_EQ(SilenceOf(willing)->MovedTo().get(), static_cast<IPlaybackDevice*>(other.get()));
}

} // namespace
} // namespace kestrova::test
