// The event scheduler window over a real event list of three events on the manual clock: its
// rows and their order, the check boxes bound to the events, the actions with and without a
// selection, the confirmations (their close boxes answering No), a run by hand, and event list
// files written, checked by xmllint, read back and refused whole when they do not load.
#include "editors_fixture.h"

#include "core/byte_set.h"
#include "core/date_time.h"
#include "core/xml.h"
#include "editors/edit_event_form.h"
#include "editors/edit_event_list_form.h"
#include "editors/event_list_view.h"
#include "playout/string_actions.h"

#include <QAction>
#include <QHeaderView>
#include <QFileDialog>
#include <QItemSelectionModel>

#include <thread>

namespace kestrova::test {
namespace {

// Runs the scheduler window over a list of three events and checks both sides, the list itself and
// the rows that show it. SetUp fills the list, Window opens the form on it, and RowOf and Select
// find and pick rows by description because sorting moves them. Actions that open a modal window
// need their answer queued before they are triggered, which Confirm and AnswerFileDialog take care
// of. Changes to the list can reach the rows later, so tests process events before they read the
// rows again.
class EventSchedulerTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        events = factory->CreateEventList();
        // Runs on 5 March at 08:30, ran on 1 March.
        TRef<IEventListItem> dated = NewEvent("Morning news", "5", "3", "8", "30");
        // NewEvent sets no year, so without this line the event would not be tied to 5 March 2026.
        dated->SetYear(2026);
        dated->SetLastExecution(EncodeDateTime(TDateTimeParts{2026, 3, 1, 8, 30, 0, 0}));
        // This action records its runs in the journal, which lets a test see how often and with
        // which playlist it was executed.
        auto counted = New<TTestCountAction>(Inst());
        counted->SetTitle("Counted");
        dated->GetActions()->Add(TRef<IAction>(counted.get()));
        // Never comes due.
        TRef<IEventListItem> off = NewEvent("Switched off", "1-31", "1-12", "6", "0");
        // A disabled event has no next execution, although its sets describe 06:00 on every day.
        off->SetEnabled(false);
        // Every hour on the hour: next 09:00 today.
        TRef<IEventListItem> hourly = NewEvent("Hourly ID", "1-31", "1-12", "0-23", "0");
        auto command = New<TExecuteCommandAction>(Inst());
        command->SetData("ONAIR ON");
        hourly->GetActions()->Add(TRef<IAction>(command.get()));
        // Tests use these list positions: 0 is the dated event, 1 the disabled one and 2 the
        // hourly one. The window shows them in another order.
        for (const auto& event : {dated, off, hourly})
            events->Add(TRef<IPersistentListItem>(event.get()));
    }
    void TearDown() override {
        // The window was opened on the list and goes first, then the list is emptied and released,
        // and the base takes the instance apart last.
        window.reset();
        events->Clear();
        events = nullptr;
        EditorsFixture::TearDown();
    }
    // Sets neither weekday nor year, which keep the values the factory gives a new event. The
    // second is fixed at 0.
    TRef<IEventListItem> NewEvent(const char* description, const char* day, const char* month,
                                  const char* hour, const char* minute) {
        TRef<IEventListItem> event = factory->CreateEventListItem();
        event->BeginUpdate();
        event->SetDescription(description);
        event->SetDay(StrToByteSet(day));
        event->SetMonth(StrToByteSet(month));
        event->SetHour(StrToByteSet(hour));
        event->SetMinute(StrToByteSet(minute));
        event->SetSecond(StrToByteSet("0"));
        event->EndUpdate();
        return event;
    }
    TEditEventListForm& Window() {
        // The last argument is the playlist the window works for; the run test expects its actions
        // to receive the same 1.
        window.reset(TEditEventListForm::Create(nullptr, Inst(), events, 1));
        window->resize(720, 300);
        window->show();
        QApplication::processEvents();
        return *window;
    }
    QAbstractItemModel& Rows() { return *window->View().model(); }
    QString Cell(int row, int column) { return Rows().index(row, column, {}).data().toString(); }
    // Searches the rows as they are sorted now and returns -1 when no row matches, so it can also
    // serve as a condition to wait for. A row number becomes stale once the sorting changes.
    int RowOf(const char* description) {
        for (int row = 0; row < Rows().rowCount({}); ++row)
            if (Cell(row, TEventListView::ecDescription) == description)
                return row;
        return -1;
    }
    void Select(int row) {
        window->View().setCurrentIndex(Rows().index(row, 0, {}));
        // Replaces the former selection by the whole row instead of the one cell that was made
        // current.
        window->View().selectionModel()->select(Rows().index(row, 0, {}),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    // Runs the action and answers the confirmation it shows (-1: its close box); its text.
    std::string Confirm(QAction* action, int button) {
        TAnsweredBox box;
        // Queued first, because the trigger does not return while the confirmation is open. The
        // callback writes to a local variable by reference, so it has to run before this method
        // returns.
        WhenIdle([&box, button] { box = AnswerBox(WaitForModal(), button); });
        action->trigger();
        QApplication::processEvents();
        return box.text;
    }
    // Answers the next file dialog with the file; then, when given, runs after it closed.
    void AnswerFileDialog(const std::string& file, std::function<void()> then = {}) {
        // File and follow-up are captured by value, since the callback runs after this method has
        // returned.
        WhenIdle([file, then] {
            auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
            ASSERT_TRUE(dialog) << "no file dialog showed";
            dialog->selectFile(ToQString(file));
            // QFileDialog declares accept as protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
            if (then)
                WhenIdle(then);
        });
    }
    // Gives the list order, not the order of the rows, and reads the events directly without
    // waiting for the window.
    std::vector<std::string> Descriptions() {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < events->GetCount(); ++i)
            texts.push_back(events->GetItem(i)->GetDescription());
        return texts;
    }

    TRef<IEventList> events;
    std::unique_ptr<TEditEventListForm> window;
};

TEST_F(EventSchedulerTest, RowsShowTheTimesSortedByNextExecutionWithNoneFirst) {
    TEditEventListForm& form = Window();
    EXPECT_EQ(form.windowTitle(), "Event Scheduler");
    SaveGrab(form, "event_scheduler.png");
    ASSERT_EQ(Rows().rowCount({}), 3);
    EXPECT_EQ(Rows().headerData(0, Qt::Horizontal).toString(), "Next Execution");
    EXPECT_EQ(Rows().headerData(3, Qt::Horizontal).toString(), "Actions");
    EXPECT_EQ(Cell(0, TEventListView::ecDescription), "Switched off");
    EXPECT_EQ(Cell(0, TEventListView::ecNextExecution), "");
    EXPECT_EQ(Cell(1, TEventListView::ecDescription), "Hourly ID");
    // The clock stands at exactly 08:00:00, which also matches the hourly sets; the next execution
    // is the following match, 09:00.
    EXPECT_EQ(Cell(1, TEventListView::ecNextExecution), "2026-03-02, 09:00:00");
    EXPECT_EQ(Cell(1, TEventListView::ecLastExecution), "");
    EXPECT_EQ(Cell(2, TEventListView::ecDescription), "Morning news");
    EXPECT_EQ(Cell(2, TEventListView::ecNextExecution), "2026-03-05, 08:30:00");
    EXPECT_EQ(Cell(2, TEventListView::ecLastExecution), "2026-03-01, 08:30:00");
    EXPECT_EQ(Cell(2, TEventListView::ecActions), "Counted");
    // Item 2 of the list is the hourly event shown in row 1. Its action was given no title, so the
    // expected text is the caption the action makes itself.
    EXPECT_EQ(Cell(1, TEventListView::ecActions),
              ToQString(events->GetItem(2)->GetActions()->GetItem(0)->GetCaption()));
    EXPECT_EQ(form.View().header()->sectionSize(0), 144);
    EXPECT_EQ(form.View().header()->sectionSize(1), 120);
    EXPECT_EQ(form.View().header()->sectionSize(2), 150);
}

TEST_F(EventSchedulerTest, TheBoxesFollowAndSwitchTheEvents) {
    Window();
    const int off = RowOf("Switched off");
    EXPECT_EQ(Rows().index(off, 0, {}).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Rows().index(RowOf("Hourly ID"), 0, {}).data(Qt::CheckStateRole).toInt(),
              Qt::Checked);
    // Checking the box through the model must switch the event itself, item 1 of the list.
    ASSERT_TRUE(Rows().setData(Rows().index(off, 0, {}), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(events->GetItem(1)->GetEnabled());
    QApplication::processEvents();
    // 06:00 has already passed at 08:00 on 2 March, so the first run is on the next day. The row
    // is looked up again because a next execution changes its place.
    EXPECT_EQ(Cell(RowOf("Switched off"), TEventListView::ecNextExecution),
              "2026-03-03, 06:00:00");

    TRef<IEventListItem> hourly = events->GetItem(2);
    // Changes the event from another thread. After the join the event is already switched off, but
    // the row follows when the main thread processes its events.
    std::thread([hourly] { hourly->SetEnabled(false); }).join();
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return Rows().index(RowOf("Hourly ID"), 0, {}).data(Qt::CheckStateRole).toInt() ==
               Qt::Unchecked;
    })) << "the box clears once the change is delivered";
    // The other disabled event was enabled above and now has a time, so this is the one row
    // without a next execution.
    EXPECT_EQ(RowOf("Hourly ID"), 0) << "without a next execution it sorts first";
}

TEST_F(EventSchedulerTest, EditDeleteAndRunNeedASelectionAndTheConfirmationsDefaultToKeeping) {
    TEditEventListForm& form = Window();
    EXPECT_FALSE(form.acEdit->isEnabled());
    EXPECT_FALSE(form.acDelete->isEnabled());
    EXPECT_FALSE(form.acRun->isEnabled());
    Select(RowOf("Hourly ID"));
    EXPECT_TRUE(form.acEdit->isEnabled());
    EXPECT_TRUE(form.acDelete->isEnabled());
    EXPECT_TRUE(form.acRun->isEnabled());

    // Button 0 confirms, button 1 is No, and -1 closes the box without pressing a button.
    EXPECT_EQ(Confirm(form.acDelete, 1), "Delete selected events?");
    EXPECT_EQ(events->GetCount(), 3) << "No keeps them";
    EXPECT_EQ(Confirm(form.acDelete, 0), "Delete selected events?");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Morning news", "Switched off"}));
    // The list shrinks at once and the rows follow. With the deleted row the selection is gone, so
    // Run is disabled again.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Rows().rowCount({}) == 2; }));
    EXPECT_FALSE(form.acRun->isEnabled());

    EXPECT_EQ(Confirm(form.acNew, -1), "Clear event list?");
    EXPECT_EQ(events->GetCount(), 2) << "the close box keeps them";

    // The editor opened by Add is modal, so the callback that fills it in and closes it is queued
    // before the trigger.
    WhenIdle([] {
        auto* editor = dynamic_cast<TEditEventForm*>(WaitForModal());
        ASSERT_TRUE(editor);
        editor->edDescription->setText("Not added");
        editor->btnCancel->click();
    });
    form.acAdd->trigger();
    EXPECT_EQ(events->GetCount(), 2) << "Add with Cancel adds nothing";
    WhenIdle([] {
        auto* editor = dynamic_cast<TEditEventForm*>(WaitForModal());
        ASSERT_TRUE(editor);
        editor->edDescription->setText("Added");
        editor->btnOK->click();
    });
    form.acAdd->trigger();
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Morning news", "Switched off", "Added"}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return RowOf("Added") >= 0; }));

    Select(RowOf("Added"));
    WhenIdle([] {
        auto* editor = dynamic_cast<TEditEventForm*>(WaitForModal());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->edDescription->text(), "Added");
        editor->edDescription->setText("Edited");
        editor->btnOK->click();
    });
    // Emits the view's signal directly instead of simulating a mouse; a double click on a row must
    // open the editor for that event.
    Q_EMIT form.View().doubleClicked(Rows().index(RowOf("Added"), 1, {}));
    EXPECT_EQ(events->GetItem(2)->GetDescription(), "Edited");

    EXPECT_EQ(Confirm(form.acNew, 0), "Clear event list?");
    EXPECT_EQ(events->GetCount(), 0);
}

TEST_F(EventSchedulerTest, RunExecutesTheActionsOnceWithTheWindowsPlaylistAndKeepsTheLastRun) {
    TEditEventListForm& form = Window();
    TRef<IEventListItem> dated = events->GetItem(0);
    // Kept to show that a run by hand leaves the last execution at 1 March, in the event as well
    // as in its row.
    const TDateTime lastBefore = dated->GetLastExecution();
    Select(RowOf("Morning news"));
    EXPECT_EQ(Confirm(form.acRun, -1), "Run event 'Morning news'?");
    EXPECT_TRUE(TActionJournal::Runs().empty()) << "the close box does not run it";
    EXPECT_EQ(Confirm(form.acRun, 0), "Run event 'Morning news'?");
    const std::vector<TActionRun> runs = TActionJournal::Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "Counted");
    EXPECT_EQ(runs[0].playlist, 1);
    // The event is not due until 5 March, yet a run by hand passes no time offset to its actions.
    EXPECT_EQ(runs[0].timeOffset, 0);
    EXPECT_EQ(dated->GetLastExecution(), lastBefore);
    EXPECT_EQ(Cell(RowOf("Morning news"), TEventListView::ecLastExecution),
              "2026-03-01, 08:30:00");
}

TEST_F(EventSchedulerTest, SaveAndOpenRoundTripAndAFileThatDoesNotLoadKeepsTheEvents) {
    TEditEventListForm& form = Window();
    const std::string file = folder.File("standard0.kve");
    AnswerFileDialog(file);
    form.acSave->trigger();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(XmlLintAccepts(file));
    EXPECT_EQ(LoadXMLFile(file)->DocumentElement().NodeName(), "EventList");

    const std::vector<std::string> before = Descriptions();
    // Emptied first, so that the events found after opening can only have come from the file.
    events->Clear();
    AnswerFileDialog(file);
    form.acOpen->trigger();
    EXPECT_EQ(Descriptions(), before);
    // Last execution, the enabled flag and the actions are checked because equal descriptions
    // alone would not show that they were saved.
    EXPECT_EQ(events->GetItem(0)->GetLastExecution(),
              EncodeDateTime(TDateTimeParts{2026, 3, 1, 8, 30, 0, 0}));
    EXPECT_FALSE(events->GetItem(1)->GetEnabled());
    EXPECT_EQ(events->GetItem(2)->GetActions()->GetCount(), 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Rows().rowCount({}) == 3; }));

    const std::string bad = folder.File("bad.kve");
    WriteFileBytes(bad, "no event list here");
    TAnsweredBox box;
    // Two modal windows follow one another here: the file dialog, and after it closes the error
    // box, which the second callback answers.
    AnswerFileDialog(bad, [&box] { box = AnswerBox(WaitForModal(), 0); });
    form.acOpen->trigger();
    EXPECT_EQ(box.text.rfind("Error loading event list: ", 0), 0u) << box.text;
    // The text must be longer than its fixed beginning, so a reason has to follow; its wording is
    // left open.
    EXPECT_GT(box.text.size(), std::string("Error loading event list: ").size());
    EXPECT_EQ(Descriptions(), before) << "the three events stay";

    WhenIdle([&box] { box = AnswerBox(WaitForModal(), 0); });
    // Called with a path directly, without a file dialog, since the folder does not exist. The
    // failure is reported twice, by the box and by the false result.
    EXPECT_FALSE(form.SaveEventListFile(folder.File("missing/folder/list.kve")));
    EXPECT_EQ(box.text.rfind("Error writing event list: ", 0), 0u) << box.text;
}

} // namespace
} // namespace kestrova::test
