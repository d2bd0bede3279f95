// The playlist window's control bar over a real playout playlist: which buttons show for the
// mode and the bar's options, clicks driving the playlist, the active looks, the count box and
// the next-event box.

#include "playback_form_fixture.h"

#include "core/byte_set.h"
#include "core/format_date_time.h"
#include "editors/edit_event_list_form.h"
#include "editors/event_list_view.h"
#include "../gui/gui_test_support.h"
#include "playlist/infinite_silence_playlist_item.h"

#include <thread>

namespace kestrova::test {
namespace {

// Sets up a playout playlist, shows a TPlaybackForm over it, clicks its control bar and compares
// the buttons' visibility, text, hint and active look with the state of control. Options are
// written with WriteGui before the playlist and the form are made, and the events module is added
// before the playlist that should get an event list. StepForms moves time on, and TimerTick
// refreshes what depends on the clock. The helpers here read the bar as a user sees it, look up
// the player state behind an item and build events for the event box.
class PlaybackFormControlBar : public PlaybackFormFixture {
protected:
    // The names of the visible automation buttons, left to right.
    static std::vector<std::string> VisibleAutomationButtons(TPlaybackForm& form) {
        // The x position comes first in the pair, so the plain sort below puts the names in screen
        // order.
        std::vector<std::pair<int, std::string>> shown;
        // Relies on the automation buttons being consecutive enum values from cbbAssistAuto to
        // cbbNext; a value inserted between them joins the result when its button is visible.
        for (int i = cbbAssistAuto; i <= cbbNext; ++i) {
            TSkinnedButton& button = form.Button(static_cast<TControlBarButton>(i));
            if (button.isVisible())
                shown.emplace_back(button.mapTo(&form, QPoint(0, 0)).x(),
                                   ControlBarButtonName(static_cast<TControlBarButton>(i)));
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> names;
        for (auto& entry : shown)
            names.push_back(entry.second);
        return names;
    }
    // An item that sits in no player gives a negative index and counts as psEmpty. A check that an
    // item is not psPlaying therefore also passes when it has been unloaded.
    TPlayerState StateOfItem(int32_t index) {
        const int32_t player = control->GetPlayerOfItem(ItemAt(index));
        return player < 0 ? psEmpty : control->GetPlayer(player).GetState();
    }
    // An event of the form's event list at hh:nn:ss every day.
    TRef<IEventListItem> NewEvent(int hour, int minute, int second, bool automation, bool assist) {
        TRef<IEventListItem> event = factory->CreateEventListItem();
        // Each time field is a set of values, filled here with a single number, so hour 9, minute
        // 5, second 7 matches one moment a day.
        event->SetHour(StrToByteSet(std::to_string(hour)));
        event->SetMinute(StrToByteSet(std::to_string(minute)));
        event->SetSecond(StrToByteSet(std::to_string(second)));
        event->SetRunInAutomation(automation);
        event->SetRunInAssist(assist);
        event->SetDescription("event");
        return event;
    }
    // The cast is unchecked, so the widget passed in must really be a QAbstractButton.
    static std::string Text(QWidget& widget) {
        return static_cast<QAbstractButton&>(widget).text().toStdString();
    }
    static std::string Hint(QWidget& widget) { return widget.toolTip().toStdString(); }
};

TEST_F(PlaybackFormControlBar, VisibleButtonsFollowTheModeAndTheOptions) {
    using TNames = std::vector<std::string>;
    struct TCase {
        const char* name;
        const char* options; // [ControlBar0] keys
        bool allowAutomation;
        bool automation;
        bool events; // the events module gives the playlist an event list
        TNames automationButtons;
        const char* combinedCaption;
        bool event;
        bool endTime;
    };
    const TCase cases[] = {
        {"defaults in assist mode", "", true, false, true, {"Assist", "Auto", "Next"}, "ASSIST",
         true, true},
        {"defaults in automation", "", true, true, true,
         {"Assist", "Auto", "Stop", "Play", "Next"}, "AUTO", true, true},
        {"combined in assist mode without NEXT", "SeparateAutomationButtons=off\nAssistNextButton=off\n",
         true, false, false, {"AssistAuto"}, "ASSIST", false, true},
        {"combined in automation", "SeparateAutomationButtons=off\nAssistNextButton=off\n", true,
         true, false, {"AssistAuto", "Stop", "Play", "Next"}, "AUTO", false, true},
        {"no automation allowed, combined", "SeparateAutomationButtons=off\nAssistNextButton=off\n",
         false, false, false, {}, "ASSIST", false, true},
        {"no automation allowed, separate, NEXT for assist", "", false, false, false, {"Next"},
         "ASSIST", false, true},
        {"event list but no event box, no count box", "ShowEvents=off\nShowDuration=off\n", true,
         false, true, {"Assist", "Auto", "Next"}, "ASSIST", false, false},
    };
    // Each case rebuilds everything in order: the old form goes before the playlist it shows,
    // pending work settles, and only then are modules, options and playlist made anew.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        forms.clear();
        control = nullptr;
        clock.WaitUntilSettled();
        // The module is kept between cases that both want it. The comma keeps both resets in the
        // else branch, and clearing modules is what lets a later case add it again.
        if (c.events && !modules)
            AddEventsModule();
        else if (!c.events && modules)
            instance->SetModules(nullptr), modules = nullptr;
        // An empty options string leaves just the section header, so such a case runs on the
        // defaults.
        WriteGui(std::string("[ControlBar0]\n") + c.options);
        FreshConfig();
        MakeWithItems(2);
        if (!c.allowAutomation)
            control->SetOptions(control->GetOptions() - TPlaybackControlOptions{plcoAllowAutomation});
        // The form is made after the automation option has been taken away, so it is built with
        // the final options.
        TPlaybackForm& form = Form();
        if (c.automation) {
            // The bar has either the combined button or separate ones, and the expected names tell
            // which to click. front() needs a non-empty list, which holds for the cases that set
            // automation.
            Click(form, c.automationButtons.front() == "AssistAuto" ? cbbAssistAuto : cbbAuto);
            ASSERT_TRUE(control->GetAutomation());
        }
        EXPECT_EQ(VisibleAutomationButtons(form), c.automationButtons);
        // The caption is checked even where the combined button is hidden, so it has to follow the
        // mode in the separate layout too.
        EXPECT_EQ(Text(form.Button(cbbAssistAuto)), c.combinedCaption);
        EXPECT_EQ(form.Button(cbbEvent).isVisible(), c.event);
        EXPECT_EQ(form.Button(cbbEndTime).isVisible(), c.endTime);
        EXPECT_TRUE(form.Button(cbbHidePlayedItems).isVisible());
        EXPECT_TRUE(form.Button(cbbEditBar).isVisible());
    }
}

TEST_F(PlaybackFormControlBar, TheCombinedButtonTogglesAutomationAndItsCaption) {
    WriteGui("[ControlBar0]\nSeparateAutomationButtons=off\n");
    MakeWithItems(2);
    TPlaybackForm& form = Form();
    EXPECT_FALSE(form.Button(cbbAssistAuto).Active());
    Click(form, cbbAssistAuto);
    EXPECT_TRUE(control->GetAutomation());
    EXPECT_EQ(Text(form.Button(cbbAssistAuto)), "AUTO");
    EXPECT_TRUE(form.Button(cbbAssistAuto).Active());
    Click(form, cbbAssistAuto);
    EXPECT_FALSE(control->GetAutomation());
    EXPECT_EQ(Text(form.Button(cbbAssistAuto)), "ASSIST");
    EXPECT_FALSE(form.Button(cbbAssistAuto).Active());
}

TEST_F(PlaybackFormControlBar, AutoPlayAndStopDriveTheAutomation) {
    MakeWithItems(3);
    TPlaybackForm& form = Form();
    // AUTO only switches the mode; nothing plays until PLAY is clicked, which is why the two flags
    // are checked separately.
    Click(form, cbbAuto);
    ASSERT_TRUE(control->GetAutomation());
    EXPECT_FALSE(control->GetAutomationPlaying());
    Click(form, cbbPlay);
    StepForms(500);
    EXPECT_TRUE(control->GetAutomationPlaying());
    EXPECT_EQ(StateOfItem(0), psPlaying) << "item 1 is on air";
    EXPECT_NE(StateOfItem(1), psPlaying);
    Click(form, cbbStop);
    StepForms(500);
    EXPECT_FALSE(control->GetAutomationPlaying());
    EXPECT_TRUE(control->GetAutomation()) << "STOP halts the automation, it stays on";
    EXPECT_NE(StateOfItem(0), psPlaying);
    Click(form, cbbAssist);
    EXPECT_FALSE(control->GetAutomation());
}

TEST_F(PlaybackFormControlBar, NextInAssistModeStartsTheNextLoadedPlayer) {
    MakeWithItems(3);
    // Two of the three items are loaded by hand. With nothing on air the first NEXT starts player
    // 0, and the second moves on to player 1.
    LoadInto(0, ItemAt(0));
    LoadInto(1, ItemAt(1));
    TPlaybackForm& form = Form();
    ASSERT_TRUE(form.Button(cbbNext).isVisible());
    Click(form, cbbNext);
    StepForms(200);
    EXPECT_EQ(control->GetPlayer(0).GetState(), psPlaying);
    EXPECT_EQ(control->GetPlayer(1).GetState(), psLoaded);
    Click(form, cbbNext);
    StepForms(200);
    EXPECT_EQ(control->GetPlayer(1).GetState(), psPlaying);
    EXPECT_NE(control->GetPlayer(0).GetState(), psPlaying) << "the one on air fades out";
}

TEST_F(PlaybackFormControlBar, NextInAutomationStartsTheNextItem) {
    MakeWithItems(3);
    TPlaybackForm& form = Form();
    Click(form, cbbAuto);
    Click(form, cbbPlay);
    StepForms(500);
    ASSERT_EQ(StateOfItem(0), psPlaying);
    Click(form, cbbNext);
    StepForms(500);
    EXPECT_EQ(StateOfItem(1), psPlaying);
    EXPECT_NE(StateOfItem(0), psPlaying);
}

TEST_F(PlaybackFormControlBar, ShiftNextInAutomationForcesAnItemWaitingForItsFixedTime) {
    MakeWithItems(3);
    // Ten minutes ahead of the program clock.
    const TDateTimeParts now = DecodeDateTime(instance->FakeNow());
    // The sum is not carried into the hour here, so the fake clock has to stand before minute 50.
    // A start at 08:00:00 fixes the item at 08:10:00.
    FixAt(1, now.Hour, now.Minute + 10, now.Second);
    TPlaybackForm& form = Form();
    Click(form, cbbAuto);
    Click(form, cbbPlay);
    StepForms(500);
    ASSERT_EQ(StateOfItem(0), psPlaying);
    // Without the hard timing the item would not be waiting for its time, and the Shift click
    // would prove nothing beyond a plain NEXT.
    ASSERT_TRUE(ItemAt(1)->GetTiming() == timHard);
    Click(form, cbbNext, Qt::ShiftModifier);
    StepForms(1000);
    EXPECT_EQ(StateOfItem(1), psPlaying) << "started at once, ten minutes early";
    EXPECT_NE(StateOfItem(0), psPlaying);
    EXPECT_TRUE(control->GetAutomation());
}

TEST_F(PlaybackFormControlBar, ActiveLooksFollowTheAutomation) {
    MakeWithItems(3);
    TPlaybackForm& form = Form();
    EXPECT_TRUE(form.Button(cbbAssist).Active());
    EXPECT_FALSE(form.Button(cbbAuto).Active());
    EXPECT_TRUE(form.Button(cbbStop).Active());
    EXPECT_FALSE(form.Button(cbbPlay).Active());
    EXPECT_FALSE(form.Button(cbbNext).Active());
    Click(form, cbbAuto);
    EXPECT_FALSE(form.Button(cbbAssist).Active());
    EXPECT_TRUE(form.Button(cbbAuto).Active()) << "steady while automation does not play";
    Click(form, cbbPlay);
    StepForms(300);
    ASSERT_TRUE(control->GetAutomationPlaying());
    EXPECT_FALSE(form.Button(cbbStop).Active());
    EXPECT_TRUE(form.Button(cbbPlay).Active());
    // Flashing: lit in the even half seconds of the program's time of day.
    for (int step = 0; step < 4; ++step) {
        form.TimerTick();
        const TDateTimeParts now = DecodeDateTime(instance->FakeNow());
        // Half seconds since midnight, rounded down: 08:00:00.300 gives 28800300 / 500 = 57600,
        // even and lit, while 08:00:00.800 gives 57601, odd and dark.
        const int64_t halfSeconds =
            ((now.Hour * 3600 + now.Minute * 60 + now.Second) * 1000 + now.MilliSecond) / 500;
        SCOPED_TRACE(FormatDateTimeEx("hh:nn:ss.zzz", instance->FakeNow()));
        EXPECT_EQ(form.Button(cbbAuto).Active(), halfSeconds % 2 == 0);
        const bool before = form.Button(cbbAuto).Active();
        // A step of exactly 500 ms raises the half-second count by one, so its parity, and with it
        // the look, must flip wherever in the half second the loop started.
        StepForms(500);
        form.TimerTick();
        EXPECT_NE(form.Button(cbbAuto).Active(), before) << "500 ms later it has turned";
    }
}

TEST_F(PlaybackFormControlBar, WithoutFlashingAutoStaysLitWhilePlaying) {
    WriteGui("[ControlBar0]\nAutomationFlash=off\n");
    MakeWithItems(3);
    TPlaybackForm& form = Form();
    Click(form, cbbAuto);
    Click(form, cbbPlay);
    // Steps of half a second land in both even and odd halves, so a button that still flashed
    // would be caught dark at least once.
    for (int step = 0; step < 3; ++step) {
        StepForms(500);
        form.TimerTick();
        EXPECT_TRUE(form.Button(cbbAuto).Active());
    }
}

TEST_F(PlaybackFormControlBar, HidePlayedItemsTogglesTheViewOption) {
    // The option is written out so that the test starts with played items shown, whatever the
    // default is.
    WriteGui("[Playlist0]\nHidePlayedItems=off\n");
    MakeWithItems(2);
    TPlaybackForm& form = Form();
    // The look is the inverse of the option: the button is active while plgoHidePlayedItems is not
    // set.
    EXPECT_TRUE(form.Button(cbbHidePlayedItems).Active()) << "played items are shown";
    Click(form, cbbHidePlayedItems);
    EXPECT_TRUE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    EXPECT_FALSE(form.Button(cbbHidePlayedItems).Active());
    Click(form, cbbHidePlayedItems);
    EXPECT_FALSE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    EXPECT_TRUE(form.Button(cbbHidePlayedItems).Active());
}

TEST_F(PlaybackFormControlBar, TheCountBoxShowsEndRemainingAndTotalInTurn) {
    MakeWithItems(3);
    TPlaybackForm& form = Form();
    // Item 1 plays from 08:00:00: the list ends at 08:01:30.
    control->GetPlayer(0).LoadItem(ItemAt(0), false);
    clock.WaitUntilSettled();
    control->GetPlayer(0).Start();
    StepForms(10000);
    form.TimerTick();
    struct TCase {
        int mode;
        const char* text;
        const char* hint;
    };
    // The three items last 90 seconds together and 10 have been played. Started at 08:00:00 they
    // end at 08:01:30, with 90 - 10 = 80 seconds left, shown as 00:01:20. The total in mode 2 does
    // not shrink with playing. The fourth row repeats the first to show that the mode wraps from 2
    // to 0.
    const TCase cases[] = {
        {0, "3 / 08:01:30", "3 items remaining, playing until 08:01:30"},
        {1, "3 / 00:01:20", "3 items remaining, remaining duration 00:01:20"},
        {2, "3 / 00:01:30", "3 items, total duration 00:01:30"},
        {0, "3 / 08:01:30", "3 items remaining, playing until 08:01:30"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.text);
        // The first row is checked without a click, because mode 0 is what the form starts in.
        if (i > 0)
            Click(form, cbbEndTime);
        EXPECT_EQ(form.DurationMode(), c.mode);
        EXPECT_EQ(Text(form.Button(cbbEndTime)), c.text);
        EXPECT_EQ(Hint(form.Button(cbbEndTime)), c.hint);
        EXPECT_FALSE(form.Button(cbbEndTime).Active());
    }
    // The timer keeps mode 1 counting down.
    Click(form, cbbEndTime);
    StepForms(5000);
    form.TimerTick();
    // Five more seconds have passed, so 80 - 5 = 75 seconds remain.
    EXPECT_EQ(Text(form.Button(cbbEndTime)), "3 / 00:01:15");
}

TEST_F(PlaybackFormControlBar, AnUnknownEndShowsDashes) {
    MakeWithItems(2);
    // Its end cannot be told in advance, so neither can anything after it.
    TRef<IPlaylistItem> endless(New<TInfiniteSilencePlaylistItem>(Inst()).get());
    control->Add(IBaseList::TItem(endless.get()));
    TRef<IPlaylistItem> after = Silence(30);
    control->Add(IBaseList::TItem(after.get()));
    clock.WaitUntilSettled();
    TPlaybackForm& form = Form();
    // An end time of -1 stands for unknown; the check makes sure the list really is in that state
    // before the texts are compared.
    ASSERT_EQ(control->GetEndTime().Value, -1.0);
    // The count is read from the playlist because it stays known even when the time is not; just
    // the time part turns into dashes.
    const int32_t remaining = control->GetRemainingCount();
    EXPECT_EQ(Text(form.Button(cbbEndTime)), std::to_string(remaining) + " / --:--:--");
    EXPECT_EQ(Hint(form.Button(cbbEndTime)),
              std::to_string(remaining) + " items remaining, end of playback unknown");
    // One click moves to the remaining duration, which depends on the same unknown end and so
    // shows dashes as well.
    Click(form, cbbEndTime);
    EXPECT_EQ(Text(form.Button(cbbEndTime)), std::to_string(remaining) + " / --:--:--");
    EXPECT_EQ(Hint(form.Button(cbbEndTime)),
              std::to_string(remaining) + " items remaining, remaining duration unknown");
}

TEST_F(PlaybackFormControlBar, TheEventBoxShowsTheNextEventOfTheMode) {
    AddEventsModule();
    MakeWithItems(2);
    ASSERT_TRUE(control->GetEventList());
    TRef<IEventList> events = control->GetEventList();
    // The event for assist mode is the later of the two and is added first. The box must pass over
    // the earlier 8:30:00 in assist mode and switch to it in automation, so neither the time nor
    // the order of adding decides alone.
    events->Add(IBaseList::TItem(NewEvent(9, 5, 7, false, true).get()));
    events->Add(IBaseList::TItem(NewEvent(8, 30, 0, true, false).get()));
    TPlaybackForm& form = Form();
    ASSERT_TRUE(form.Button(cbbEvent).isVisible());
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  9:05:07");
    EXPECT_EQ(Hint(form.Button(cbbEvent)), "Next event: 9:05:07");
    Click(form, cbbAuto);
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  8:30:00");
    EXPECT_EQ(Hint(form.Button(cbbEvent)), "Next event: 8:30:00");
    // Its click opens the event scheduler on the playlist's event list, modal.
    TRef<IEventList> shown;
    int32_t shownIndex = -1;
    // Queued before the click, because the modal scheduler holds up Click until it is closed. The
    // captured locals stay valid, as the function is still inside that click when this runs.
    WhenIdle([&] {
        // An ASSERT here leaves only the lambda, not the test; the pointer comparison after the
        // click then fails too, since shown is still null.
        auto* scheduler = dynamic_cast<TEditEventListForm*>(WaitForModal());
        ASSERT_TRUE(scheduler) << "no event scheduler showed";
        shown = scheduler->EventList();
        shownIndex = scheduler->PlaylistIndex();
        EXPECT_EQ(scheduler->View().model()->rowCount({}), 2);
        // Closes the dialog so that the click can return. The list and index were copied out
        // beforehand for the checks that follow.
        scheduler->reject();
    });
    Click(form, cbbEvent);
    EXPECT_EQ(shown.get(), events.get());
    EXPECT_EQ(shownIndex, control->GetIndex());
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  8:30:00");
    EXPECT_FALSE(form.Button(cbbEvent).Active());
}

TEST_F(PlaybackFormControlBar, AnEventAddedOnAnotherThreadShowsAfterTheListChanges) {
    AddEventsModule();
    MakeWithItems(2);
    TPlaybackForm& form = Form();
    // With the module present but no events in the list, the box shows dashes instead of a time.
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  --:--:--");
    EXPECT_EQ(Hint(form.Button(cbbEvent)), "No event");
    TRef<IEventList> events = control->GetEventList();
    TRef<IEventListItem> event = NewEvent(10, 0, 0, false, true);
    // Joining straight away means the list has changed before the form is looked at, so what is
    // left to wait for is the form's own update.
    std::thread worker([&] { events->Add(IBaseList::TItem(event.get())); });
    worker.join();
    // Qt widgets may be touched only on the GUI thread, so the change made by the worker reaches
    // the box once this thread has processed its pending work.
    SettleForms();
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  10:00:00");
    // Emptying the list from another thread has to reach the box as well, bringing back the
    // dashes.
    std::thread remover([&] { events->Clear(); });
    remover.join();
    SettleForms();
    EXPECT_EQ(Text(form.Button(cbbEvent)), "E  --:--:--");
}

} // namespace
} // namespace kestrova::test
