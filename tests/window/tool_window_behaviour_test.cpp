// What the tool windows show and do: time texts on the manual clock, the event countdown, remote
// commands, clicks, the comment viewer's drop and the time adjustment dialog.

#include "tool_window_fixture.h"

#include "core/byte_set.h"
#include "gui/qt_colors.h"
#include "gui/views/drag_data_provider.h"
#include "gui/widgets/skinned_button.h"
#include "window/adjust_time_form.h"
#include "window/toolwindows/al_button_tool_window_form.h"
#include "window/toolwindows/button_tool_window_form.h"
#include "window/toolwindows/comment_viewer_tool_window_form.h"
#include "window/toolwindows/event_countdown_tool_window_form.h"
#include "window/toolwindows/on_air_switch_tool_window_form.h"
#include "window/toolwindows/static_text_tool_window_form.h"
#include "window/toolwindows/time_tool_window_form.h"

#include <QDateEdit>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>

#include <thread>

namespace kestrova::test {
namespace {

// Puts tool windows and the time adjustment dialog through ticks, commands, clicks, drops and
// posted messages, and checks the texts, fonts, visibility and actions that result. A test gets a
// single window from its section text through WindowOf, or writes several sections and picks the
// windows from the loaded list by their position. Where a text depends on the time, the instance
// is given a fixed time first and the window is ticked by hand with its timer stopped. Where work
// may finish on another thread, the test waits for it before checking. The function below fixes
// the month to March 2026, so a case gives only the day and the time.
TDateTime ToolWindowTestTime(int day, int hour, int minute, int second, int ms = 0) {
    return EncodeDateTime(TDateTimeParts{2026, 3, day, hour, minute, second, ms});
}

class ToolWindowBehaviourTest : public ToolWindowFixture {
protected:
    static std::string TextOf(TBaseToolWindowForm& window) {
        return dynamic_cast<TBaseTextToolWindowForm&>(window).Text();
    }
    // Stops the window's own timer first, so the returned text comes from this one tick at the
    // time the test has set.
    std::string TickText(TBaseTimeToolWindowForm& window) {
        window.timUpdate->stop();
        window.TimerTick();
        return window.Text();
    }
    // Sends a mouse press and release through Qt to the middle of the widget, so the click takes
    // the same way as a real one, unlike a direct call of a click handler.
    static void ClickOn(QWidget& target) {
        QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, target.rect().center());
    }
};

TEST_F(ToolWindowBehaviourTest, TimeKindsOnTheManualClock) {
    struct TTimeKindCase {
        std::string section;
        TDateTime now;
        std::string text;
    };
    // In the second case 250 ms shows as ".2", so the fraction is cut and not rounded. Part
    // seconds count upwards in the countdown: 0.75 s left shows 00:01 and 44:30.6 shows 44:31. On
    // the hour the text is 00:00, although TimeToNextHour gives a full hour there, as the next
    // test checks.
    const std::vector<TTimeKindCase> cases = {
        {"Type=Time\nTimeFormat=tt\nTextFormat=%s\n", ToolWindowTestTime(5, 9, 5, 7, 250), "09:05:07"},
        {"Type=Time\nTimeFormat=hh:nn:ss.u\n", ToolWindowTestTime(5, 9, 5, 7, 250), "09:05:07.2"},
        {"Type=HourCountdown\n", ToolWindowTestTime(5, 9, 59, 59, 250), "- 00:01"},
        {"Type=HourCountdown\n", ToolWindowTestTime(5, 10, 0, 0), "- 00:00"},
        {"Type=HourCountdown\n", ToolWindowTestTime(5, 10, 15, 30), "- 44:30"},
        {"Type=HourCountdown\n", ToolWindowTestTime(5, 10, 15, 29, 400), "- 44:31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + c.text);
        // Set before the window is ticked, because the tick reads the time from the instance.
        instance->SetFixedNow(c.now);
        EXPECT_EQ(TickText(WindowOf<TBaseTimeToolWindowForm>(c.section)), c.text);
    }
    // An error while formatting shows its message.
    TBaseTimeToolWindowForm& broken = WindowOf<TBaseTimeToolWindowForm>("Type=Time\nTextFormat=%d\n");
    // The expected text is taken from the same failing call, a number format given a string, so
    // the test does not depend on how the message is worded.
    std::string message;
    try {
        (void)Format("%d", std::string("x"));
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Makes sure that the call above did throw; otherwise the comparison below would be made
    // against an empty text.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(TickText(broken), message);
}

TEST_F(ToolWindowBehaviourTest, EveryWholeSecondOfADayCountsDownToTheHourExactly) {
    // Readings on the whole second count the hour's remaining seconds without a spare one.
    for (int second = 0; second < 86400; ++second) {
        // The whole part of the value is the day and the fraction is the time of day, so one
        // second is 1 / 86400.
        const TDateTime now(46086.0 + second / 86400.0);
        // Runs from 3600 down to 1 and never reaches 0: second 3599 has 1 left, and second 3600
        // starts again with 3600.
        const int64_t left = 3600 - second % 3600;
        // Most of these fractions have no exact binary form, so the product is rounded before
        // comparing; a result off by a full second still shows. The fatal check stops at the first
        // wrong second instead of reporting thousands.
        ASSERT_EQ(std::llround(TimeToNextHour(now).Value * 86400.0), left) << second;
    }
}

TEST_F(ToolWindowBehaviourTest, EventCountdownShowsTheEarliestEventOfAllPlaylists) {
    // Created while there is no engine, so the first tick shows the placeholder; the same window
    // then has to pick up the engine made afterwards.
    auto& window = WindowOf<TEventCountdownToolWindowForm>("Type=EventCountdown\nAutoHide=on\n");
    window.timUpdate->stop();
    window.TimerTick();
    EXPECT_EQ(window.Text(), "----") << "without an engine";

    MakeEngine(EngineSettings(2));
    window.TimerTick();
    EXPECT_EQ(window.Text(), "----");
    EXPECT_FALSE(window.isVisible()) << "no event, AutoHide";
    // Events due 10:00 in playlist 1 and 09:30 in playlist 2; it is 09:00 (day 2026-03-02).
    instance->SetFixedNow(ToolWindowTestTime(2, 9, 0, 0));
    // Playlist index, hour and minute. The earlier event is in the second playlist, so a window
    // that looked only at the first would count down an hour instead of 30 minutes.
    const std::vector<std::tuple<int, const char*, const char*>> due = {{0, "10", "0"},
                                                                        {1, "9", "30"}};
    for (const auto& [playlist, hour, minute] : due) {
        TRef<TEventListItem> event = AddEvent(*Playlist(playlist).GetEventList(), "e");
        event->SetHour(StrToByteSet(hour));
        event->SetMinute(StrToByteSet(minute));
        // Hour, minute and second are sets of allowed values. With a single value in each, the
        // event is due at one moment of the day.
        event->SetSecond(StrToByteSet("0"));
    }
    // The next execution times appear only after the engine has worked on the lists, so the clock
    // is moved in small steps until both playlists report one.
    ASSERT_TRUE(Eventually([&] {
        Advance(100, 100);
        return Playlist(0).GetEventList()->GetNextExecution().Value > 0 &&
               Playlist(1).GetEventList()->GetNextExecution().Value > 0;
    }));
    window.TimerTick();
    EXPECT_EQ(window.Text(), "- 30:00");
    EXPECT_FALSE(window.isVisible()) << "never placed";
    // An upcoming event alone does not bring up a window with AutoHide. It also needs this flag,
    // which is why the same tick left the window hidden just before.
    window.WindowShown = true;
    window.TimerTick();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ToolWindowBehaviourTest, RemoteCommands) {
    // The position in this list is the index used with Wrapper below, so a new section belongs at
    // the end or the indexes have to follow.
    WriteScreenObjects({"Type=Button\nRemoteID=BTN1\nFontColor=#000000\nFontSize=10\n",
                        "Type=StaticText\nRemoteID=TXT\n",
                        "Type=ExtendedButton\nRemoteID=EXB\nStyle=Toggle\n",
                        "Type=ExtendedButton\nRemoteID=EXC\nStyle=Button\n",
                        "Type=Time\nRemoteID=TIME1\n"});
    TToolWindowList& list = LoadList();
    auto& button = dynamic_cast<TButtonToolWindowForm&>(*Wrapper(list, 0)->GetToolWindow());
    auto& text = dynamic_cast<TStaticTextToolWindowForm&>(*Wrapper(list, 1)->GetToolWindow());
    auto& toggle = dynamic_cast<TALButtonToolWindowForm&>(*Wrapper(list, 2)->GetToolWindow());
    auto& plain = dynamic_cast<TALButtonToolWindowForm&>(*Wrapper(list, 3)->GetToolWindow());
    auto& clock1 = dynamic_cast<TTimeToolWindowForm&>(*Wrapper(list, 4)->GetToolWindow());
    // A running clock would overwrite the text that the end of this test expects to stay
    // unchanged.
    clock1.timUpdate->stop();

    SendCommand(button, "BTN1 TEXT Go");
    EXPECT_EQ(button.ButtonCaption(), "Go");
    // A pair of quotes stands for an empty text, so the caption is cleared and does not show the
    // quotes.
    SendCommand(button, "BTN1 TEXT \"\"");
    EXPECT_EQ(button.ButtonCaption(), "");
    for (const char* line : {"BTN1 FONTCOLOR #FF0000", "BTN1 FONTSIZE 20", "BTN1 FONTSTYLE 3"})
        SendCommand(button, line);
    // Written as red first but stored with red in the low byte, so #FF0000 gives 0x0000FF.
    EXPECT_EQ(button.ButtonFont().Color, 0x0000FFu);
    EXPECT_EQ(button.ButtonFont().Size, 20);
    EXPECT_EQ(button.ButtonFont().Style, 3);
    // Style 3 is the bits for bold and italic together, and this checks that they have reached the
    // actual button and not only the stored font.
    EXPECT_TRUE(button.btnButton->font().bold() && button.btnButton->font().italic());
    // Sizes a remote must not reach, and a style with stray bits.
    for (const char* line : {"BTN1 FONTSIZE 99999999999", "BTN1 FONTSIZE 1001", "BTN1 FONTSIZE 0"})
        SendCommand(button, line);
    EXPECT_EQ(button.ButtonFont().Size, 20);
    // Too large a number is ignored as a whole and leaves the 3 from before. The 17 below is
    // accepted but loses its unknown bit: 17 = 16 + 1 leaves 1.
    SendCommand(button, "BTN1 FONTSTYLE 4294967295");
    EXPECT_EQ(button.ButtonFont().Style, 3) << "beyond 32 bits";
    SendCommand(button, "BTN1 FONTSTYLE 17");
    EXPECT_EQ(button.ButtonFont().Style, 1);

    SendCommand(text, "TXT BACKGROUNDCOLOR #00FF00");
    EXPECT_EQ(text.pnlMain->palette().color(QPalette::Window), QColor(0, 255, 0));
    // The remote ID is matched without regard to case, and the words after TEXT are taken together
    // with their spaces.
    SendCommand(text, "txt TEXT On air soon");
    EXPECT_EQ(text.Text(), "On air soon");

    // Empties the shared journal so that the check below covers just the following commands: they
    // change the state of a button without running its actions.
    TActionJournal::Clear();
    SendCommand(toggle, "EXB ACTIVATE");
    EXPECT_TRUE(toggle.Active());
    SendCommand(toggle, "EXB DEACTIVATE");
    EXPECT_FALSE(toggle.Active());
    SendCommand(plain, "EXC ACTIVATE");
    EXPECT_FALSE(plain.Active()) << "style Button";
    EXPECT_TRUE(TActionJournal::Runs().empty()) << "no action runs";
    // Sets the caption and colour of the active state while the button is inactive. They are
    // stored now and show only after the next ACTIVATE.
    SendCommand(toggle, "EXB ACTIVETEXT On Air");
    SendCommand(toggle, "EXB ACTIVEFONTCOLOR #FF0000");
    EXPECT_EQ(toggle.StateCaptions[bsActive], "On Air");
    EXPECT_EQ(toggle.Skin().GetFont(bsActive).Color, 0x0000FFu);
    SendCommand(toggle, "EXB ACTIVATE");
    EXPECT_EQ(toggle.btnButton->text().toStdString(), "On Air");
    SendCommand(toggle, "EXB DISABLE");
    EXPECT_EQ(toggle.CurrentState(), bsDisabled);
    EXPECT_EQ(toggle.btnButton->text().toStdString(), "Button") << "DefaultCaption";
    // The button is in the disabled state already, so the new caption has to replace the default
    // one at once, without another change of state.
    SendCommand(toggle, "EXB DISABLEDTEXT Locked");
    EXPECT_EQ(toggle.btnButton->text().toStdString(), "Locked");

    // Set directly on the window, so that a TEXT command that got through would be noticed.
    clock1.SetText("unchanged");
    SendCommand(clock1, "TIME1 TEXT x");
    EXPECT_EQ(clock1.Text(), "unchanged") << "the clock takes no commands";
}

TEST_F(ToolWindowBehaviourTest, OnAirSwitchAndStatusFollowTheInstance) {
    WriteScreenObjects({"Type=OnAirSwitch\n", "Type=OnAirStatus\n"});
    TToolWindowList& list = LoadList();
    auto& toggle = dynamic_cast<TOnAirSwitchToolWindowForm&>(*Wrapper(list, 0)->GetToolWindow());
    auto& status = dynamic_cast<TOnAirStatusToolWindowForm&>(*Wrapper(list, 1)->GetToolWindow());
    toggle.show();
    status.show();
    instance->SetOnAir(true);
    // Called by hand so that the panels match the new state before the click; the click has to
    // land on the panel that is visible.
    toggle.UpdateOnAirState();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    // The two panels stand for the two states: a click on the visible one switches the instance
    // over and brings up the other, which takes the click back.
    ClickOn(*toggle.pnlMain);
    EXPECT_FALSE(instance->GetOnAir());
    EXPECT_TRUE(toggle.pnlOffAir->isVisible());
    ClickOn(*toggle.pnlOffAir);
    EXPECT_TRUE(instance->GetOnAir());
    // The status window hears the change posted from another thread.
    std::thread poster([&] {
        instance->Dispatcher().PostMessage(status.MessageQueue()->Handle(),
                                           NewMessage("INSTANCE_ONAIRCHANGE", 0));
    });
    // Waits until the message is in the queue, so the delivery below is certain to find it. The
    // window itself is changed in the test's own thread.
    poster.join();
    DeliverTo(status);
    EXPECT_TRUE(status.pnlMain->isVisible());
    EXPECT_FALSE(status.pnlOffAir->isVisible());
}

TEST_F(ToolWindowBehaviourTest, ClicksRunCommandsAndActions) {
    TRef<IActionList> source = factory->CreateActionList();
    TRef<TTestCountAction> action = New<TTestCountAction>(Inst());
    action->SetTitle("go");
    source->Add(TRef<IInterface>(static_cast<IAction*>(action.get())));
    // Screen objects are described as text, so the actions go into the section as XML and the
    // window builds its own copies from it.
    const std::string xml = source->GetXMLUTF8(ofNone, false);
    TRef<IActionList> second = factory->CreateActionList();
    TRef<TTestCountAction> off = New<TTestCountAction>(Inst());
    off->SetTitle("off");
    second->Add(TRef<IInterface>(static_cast<IAction*>(off.get())));
    WriteScreenObjects({"Type=StaticText\nClickCommand=PLAYLIST 1 CURSOR DOWN\n",
                        "Type=StaticText\n", "Type=Button\nActions=" + xml + "\n",
                        "Type=ExtendedButton\nStyle=Toggle\nActivateActions=" + xml +
                            "\nDeactivateActions=" + second->GetXMLUTF8(ofNone, false) + "\n"});
    TToolWindowList& list = LoadList();
    auto& withCommand = dynamic_cast<TStaticTextToolWindowForm&>(*Wrapper(list, 0)->GetToolWindow());
    auto& without = dynamic_cast<TStaticTextToolWindowForm&>(*Wrapper(list, 1)->GetToolWindow());
    auto& button = dynamic_cast<TButtonToolWindowForm&>(*Wrapper(list, 2)->GetToolWindow());
    auto& toggle = dynamic_cast<TALButtonToolWindowForm&>(*Wrapper(list, 3)->GetToolWindow());

    // The remote controller's observers hear what a click sends.
    std::vector<std::string> heard;
    auto observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
    // The handler may run on another thread than the test, so the list of heard commands is locked
    // wherever it is touched.
    std::mutex heardLock;
    observer->SetOnMessage([&](const TMessageRef& message) {
        if (message->GetMessageType() == "EXECUTE") {
            std::lock_guard lock(heardLock);
            heard.push_back(message->GetData(0).AsString());
        }
    });
    // Has to be in place before the clicks, since only commands sent from here on are heard.
    observer->Observe(remotes.get());
    // Both handlers are called directly. The second window has no ClickCommand and is there to
    // show that its click sends nothing.
    withCommand.pnlMainClick();
    without.pnlMainClick();
    clock.WaitUntilSettled();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(heardLock);
        return !heard.empty();
    }));
    // Settles once more after the first command has arrived, so that an unwanted second one would
    // be in the list before the comparison for equality.
    clock.WaitUntilSettled();
    {
        std::lock_guard lock(heardLock);
        EXPECT_EQ(heard, std::vector<std::string>{"PLAYLIST 1 CURSOR DOWN"});
    }
    // Ends the observing before the locals captured by the handler go out of scope; the lock is
    // declared after the observer and is therefore destroyed before it.
    observer->StopObserving(remotes.get());

    TActionJournal::Clear();
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    ClickOn(*button.btnButton);
    ASSERT_EQ(TActionJournal::Runs().size(), 1u);
    EXPECT_EQ(TActionJournal::Runs()[0].title, "go");
    EXPECT_EQ(TActionJournal::Runs()[0].playlist, 0);
    EXPECT_EQ(TActionJournal::Runs()[0].timeOffset, 0);

    TActionJournal::Clear();
    // Three clicks on a toggle run the activate, deactivate and activate actions in turn, and the
    // odd number leaves it active.
    for (int i = 0; i < 3; ++i)
        toggle.btnButtonClick();
    EXPECT_EQ(TActionJournal::Titles(), (std::vector<std::string>{"go", "off", "go"}));
    EXPECT_TRUE(toggle.Active());
}

TEST_F(ToolWindowBehaviourTest, CommentViewerShowsTheFirstDroppedItemsComment) {
    auto& viewer = WindowOf<TCommentViewerToolWindowForm>("Type=CommentViewer\n");
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    TRef<IPlaylist> rows = factory->CreatePlaylist();
    // Two rows with different comments, so the test can tell the first one from the last or from
    // both joined.
    for (const char* comment : {"first comment", "second"}) {
        TRef<IPlaylistItem> item = Titled(comment);
        item->SetComment(comment);
        rows->Add(IBaseList::TItem(item.get()));
    }
    TToolWindowDragSource view(rows);
    EXPECT_TRUE(DropOnWindow(*viewer.memComment->viewport(), *view.MimeData()));
    EXPECT_EQ(viewer.memComment->toPlainText().toStdString(), "first comment");
    // A drag without rows has no first item; the drop has to leave the comment that is already
    // there.
    TToolWindowDragSource empty(factory->CreatePlaylist());
    DropOnWindow(*viewer.memComment->viewport(), *empty.MimeData());
    EXPECT_EQ(viewer.memComment->toPlainText().toStdString(), "first comment");
}

TEST_F(ToolWindowBehaviourTest, TimeAdjustmentSetsResetsOrLeavesTheCorrection) {
    instance->SetFixedNow(ToolWindowTestTime(5, 10, 0, 0));
    {
        TAdjustTimeForm dialog(nullptr, Inst());
        EXPECT_EQ(dialog.dtpDate->date(), QDate(2026, 3, 5));
        EXPECT_EQ(dialog.dtpTime->time(), QTime(10, 0, 0));
        // Moves the dialog from 5 March 10:00 to 6 March 09:30, which is 23.5 hours ahead. The
        // correction is held in days, hence the factor of 24 below.
        dialog.dtpDate->setDate(QDate(2026, 3, 6));
        dialog.dtpTime->setTime(QTime(9, 30, 0));
        dialog.btnSet->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_NEAR(instance->GetTimeCorrection().Value * 24, 23.5, 1e-9);
    // FakeNow is the time with the correction applied, so it gives the date and time entered in
    // the dialog.
    EXPECT_EQ(DecodeDateTime(instance->FakeNow()).Day, 6);
    EXPECT_EQ(DecodeDateTime(instance->FakeNow()).Hour, 9);
    EXPECT_EQ(DecodeDateTime(instance->FakeNow()).Minute, 30);
    {
        TAdjustTimeForm dialog(nullptr, Inst());
        // A different time is entered before each way out, so a Cancel or a close that applied it
        // would move the correction away from 23.5 hours.
        dialog.dtpTime->setTime(QTime(1, 0, 0));
        dialog.btnCancel->click();
        dialog.dtpTime->setTime(QTime(2, 0, 0));
        dialog.close();
    }
    EXPECT_NEAR(instance->GetTimeCorrection().Value * 24, 23.5, 1e-9) << "Cancel, close box";
    {
        TAdjustTimeForm dialog(nullptr, Inst());
        // Reset takes the correction back to zero whatever the edit fields show, and it needs no
        // click on Set.
        dialog.btnReset->click();
    }
    EXPECT_EQ(instance->GetTimeCorrection().Value, 0.0);
}

TEST_F(ToolWindowBehaviourTest, ADoubleClickOnTheClockOpensTheDialogModally) {
    auto& window = WindowOf<TTimeToolWindowForm>("Type=Time\n");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool sawDialog = false;
    // Has to be queued before the double click: the modal dialog runs its own event loop, and the
    // mouse call does not return until the dialog is closed.
    WhenIdle([&] {
        QWidget* modal = WaitForModal();
        sawDialog = dynamic_cast<TAdjustTimeForm*>(modal) != nullptr;
        // Closing the dialog from here lets the blocked double click return. It is done for a
        // modal window of another kind too, so that a wrong dialog fails the test instead of
        // hanging it.
        if (modal)
            static_cast<QDialog*>(modal)->reject();
    });
    QTest::mouseDClick(window.Face().Label(), Qt::LeftButton);
    EXPECT_TRUE(sawDialog);
}

} // namespace
} // namespace kestrova::test
