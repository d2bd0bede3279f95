// The event editor as a real dialog: events of every date and time mode loaded and shown, the
// operator's choices written back as the event's pattern sets (the next execution then the one
// the schedule gives on the manual clock), expiry, scope and actions, and pattern fields that do
// not read refused with the dialog kept open and the event unchanged.
#include "editors_fixture.h"

#include "core/byte_set.h"
#include "core/date_time.h"
#include "editors/action_list_tree_view.h"
#include "editors/edit_action_list_form.h"
#include "editors/edit_event_form.h"
#include "playout/event_schedule.h"
#include "playout/string_actions.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace kestrova::test {
namespace {

// Drives the event editor through its widgets and compares what reaches the event. NewEvent builds
// an event from textual sets, Editor loads it into a shown form, the test changes widgets, and
// PressOK clicks OK while answering the message boxes that come up. The event is then read back
// directly, and PatternOf copies its sets into a pattern so that the expected next execution can
// be computed apart from the editor. One form lives at a time in the editor member, and it must be
// destroyed before the base fixture takes the instance apart.
class EventEditorTest : public EditorsFixture {
protected:
    // Sets are given as text such as "1-31" or "0,30". Weekdays count from 1 for Monday to 7 for
    // Sunday, and year 0 ties the event to no year. The setters are bracketed by BeginUpdate and
    // EndUpdate so that they form one change.
    TRef<IEventListItem> NewEvent(const char* day, const char* month, const char* weekday,
                                  int32_t year, const char* hour, const char* minute,
                                  const char* second) {
        TRef<IEventListItem> event = factory->CreateEventListItem();
        event->BeginUpdate();
        event->SetDay(StrToByteSet(day));
        event->SetMonth(StrToByteSet(month));
        event->SetWeekday(StrToByteSet(weekday));
        event->SetYear(year);
        event->SetHour(StrToByteSet(hour));
        event->SetMinute(StrToByteSet(minute));
        event->SetSecond(StrToByteSet(second));
        event->SetDescription("News");
        event->EndUpdate();
        return event;
    }
    // The returned reference is valid until the next call or TearDown, because the reset deletes
    // the form opened before it. Tests that open an event again must stop using the earlier
    // reference.
    TEditEventForm& Editor(const TRef<IEventListItem>& event) {
        editor.reset(TEditEventForm::Create(nullptr, Inst()));
        editor->LoadEvent(event);
        editor->show();
        return *editor;
    }
    // Presses OK and answers every message box that shows; their texts in order.
    std::vector<std::string> PressOK(TEditEventForm& form) {
        auto texts = std::make_shared<std::vector<std::string>>();
        // The function captures the shared pointer that owns it, so it can queue itself again
        // after each answer. The chain ends on the first idle moment without a modal widget.
        auto answer = std::make_shared<std::function<void()>>();
        *answer = [texts, answer] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            texts->push_back(AnswerBox(box, 0).text);
            WhenIdle(*answer);
        };
        // Queued before the click, because a modal message box keeps click() from returning until
        // something closes it.
        WhenIdle(*answer);
        form.btnOK->click();
        // Lets a still queued answer run and find no box. Emptying the function afterwards breaks
        // the ownership cycle made by its own capture, which would otherwise never be freed.
        QApplication::processEvents();
        *answer = nullptr;
        return *texts;
    }
    // Takes the values from the event rather than from the form, so a comparison with
    // NextEventExecution tests what was really written.
    static TEventPattern PatternOf(const TRef<IEventListItem>& event) {
        TEventPattern pattern;
        pattern.Year = event->GetYear();
        pattern.Month = event->GetMonth();
        pattern.Day = event->GetDay();
        pattern.Weekday = event->GetWeekday();
        pattern.Hour = event->GetHour();
        pattern.Minute = event->GetMinute();
        pattern.Second = event->GetSecond();
        pattern.Expiration = event->GetExpiration();
        pattern.Enabled = event->GetEnabled();
        return pattern;
    }
    void TearDown() override {
        // The form was created with the instance and may still show an event, so it goes before
        // the base waits for the instance to have a single reference.
        editor.reset();
        EditorsFixture::TearDown();
    }

    std::unique_ptr<TEditEventForm> editor;
};

// One row of the loading test: the event's sets, the object names of the two radio buttons
// expected to be checked, and further checks on the loaded form.
struct TEventEditorLoadCase {
    const char *day, *month, *weekday;
    int32_t year;
    const char *hour, *minute, *second;
    const char* dateMode; // the radio button's name
    const char* timeMode;
    std::function<void(TEditEventForm&)> check;
};

// The mode is not stored but follows from the sets. Full day, month and weekday sets give "each
// day"; fewer weekdays give "weekdays"; day 15 and month 3 give a single date with year 2026 but a
// custom date with year 0. For the time, all hours with minutes 0 and 30 are "each hour", 8:30:00
// is a single time, and hours 8 and 20 need the custom fields.
TEST_F(EventEditorTest, EachEventOpensInTheModeItsPatternsDescribe) {
    const std::vector<TEventEditorLoadCase> cases = {
        {"1-31", "1-12", "1-7", 0, "0-23", "0,30", "0", "rbEachDay", "rbEachHour",
         [](TEditEventForm& f) {
             EXPECT_EQ(StrToByteSet(FromQString(f.edEachMinute->text())), StrToByteSet("0,30"));
             // The line above compares the meaning of the field; this one also fixes its spelling
             // to the one ByteSetToStr produces.
             EXPECT_EQ(f.edEachMinute->text(), ToQString(ByteSetToStr(StrToByteSet("0,30"))));
             EXPECT_EQ(f.edEachSecond->text(), "0");
             EXPECT_TRUE(f.edEachMinute->isEnabled());
             // The fields belonging to the modes not chosen must be disabled, for the date as well
             // as for the time.
             EXPECT_FALSE(f.dtpTime->isEnabled());
             EXPECT_FALSE(f.edHour->isEnabled());
             EXPECT_FALSE(f.cbMonday->isEnabled());
             EXPECT_FALSE(f.edDay->isEnabled());
         }},
        {"1-31", "1-12", "1,2,3,4,5", 0, "8", "30", "0", "rbWeekdays", "rbSingleTime",
         [](TEditEventForm& f) {
             const std::array<QCheckBox*, 7> boxes = {f.cbMonday, f.cbTuesday, f.cbWednesday,
                                                      f.cbThursday, f.cbFriday, f.cbSaturday,
                                                      f.cbSunday};
             for (size_t i = 0; i < boxes.size(); ++i) {
                 // Weekdays 1 to 5 are the boxes at index 0 to 4. Saturday and Sunday stay clear
                 // but enabled, since the operator may still tick them in this mode.
                 EXPECT_EQ(boxes[i]->isChecked(), i < 5) << i;
                 EXPECT_TRUE(boxes[i]->isEnabled());
             }
             EXPECT_EQ(f.dtpTime->time(), QTime(8, 30, 0));
             EXPECT_TRUE(f.dtpTime->isEnabled());
             EXPECT_FALSE(f.edEachMinute->isEnabled());
         }},
        {"15", "3", "1-7", 2026, "8,20", "0", "0", "rbSingleDate", "rbCustomTime",
         [](TEditEventForm& f) {
             EXPECT_EQ(f.dtpDate->date(), QDate(2026, 3, 15));
             EXPECT_TRUE(f.dtpDate->isEnabled());
             EXPECT_EQ(StrToByteSet(FromQString(f.edHour->text())), StrToByteSet("8,20"));
             EXPECT_TRUE(f.edHour->isEnabled());
             EXPECT_FALSE(f.edDay->isEnabled());
         }},
        {"15", "3", "1-7", 0, "8", "0", "0", "rbCustomDate", "rbSingleTime",
         [](TEditEventForm& f) {
             // Without a year there is no single date to show, so the sets appear as text in the
             // custom fields and the date picker is disabled.
             EXPECT_EQ(f.edDay->text(), "15");
             EXPECT_EQ(f.edMonth->text(), "3");
             EXPECT_EQ(f.edWeekday->text(), "1-7");
             EXPECT_TRUE(f.edDay->isEnabled());
             EXPECT_FALSE(f.dtpDate->isEnabled());
             EXPECT_EQ(f.dtpTime->time(), QTime(8, 0, 0));
         }},
    };
    for (const TEventEditorLoadCase& c : cases) {
        SCOPED_TRACE(std::string(c.dateMode) + " " + c.timeMode);
        TEditEventForm& form =
            Editor(NewEvent(c.day, c.month, c.weekday, c.year, c.hour, c.minute, c.second));
        // The buttons are found by object name, so renaming one in the form makes findChild return
        // null here.
        EXPECT_TRUE(form.findChild<QRadioButton*>(c.dateMode)->isChecked());
        EXPECT_TRUE(form.findChild<QRadioButton*>(c.timeMode)->isChecked());
        EXPECT_EQ(form.edDescription->text(), "News");
        c.check(form);
    }
}

TEST_F(EventEditorTest, WeekendsAtASingleTimeAndASingleDateAreWrittenAsTheirSets) {
    TRef<IEventListItem> event = NewEvent("1-31", "1-12", "1-7", 0, "0-23", "0", "0");
    TEditEventForm& form = Editor(event);
    SaveGrab(form, "event_editor.png");
    form.rbWeekdays->click();
    // All seven boxes are set explicitly, so the result does not depend on which ones the form
    // ticks when the mode is chosen.
    for (QCheckBox* box : {form.cbMonday, form.cbTuesday, form.cbWednesday, form.cbThursday,
                           form.cbFriday})
        box->setChecked(false);
    form.cbSaturday->setChecked(true);
    form.cbSunday->setChecked(true);
    form.rbSingleTime->click();
    form.dtpTime->setTime(QTime(8, 30, 0));
    // An empty list means that no message box came up, so no field was refused.
    EXPECT_TRUE(PressOK(form).empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ByteSetToStr(event->GetDay()), "1-31");
    EXPECT_EQ(ByteSetToStr(event->GetMonth()), "1-12");
    EXPECT_EQ(ByteSetToStr(event->GetWeekday()), "6-7");
    EXPECT_EQ(ByteSetToStr(event->GetHour()), "8");
    EXPECT_EQ(ByteSetToStr(event->GetMinute()), "30");
    EXPECT_EQ(ByteSetToStr(event->GetSecond()), "0");
    EXPECT_EQ(event->GetYear(), 0);
    // From Monday 2 March 08:00, weekdays 6-7 at 08:30 give Saturday 7 March 08:30. The check
    // against zero keeps the comparison from passing on two empty times.
    const TDateTime next = NextEventExecution(PatternOf(event), instance->FakeNow());
    EXPECT_GT(next.Value, 0);
    EXPECT_EQ(event->GetNextExecution(), next);
    EXPECT_EQ(DecodeDateTime(next).Day, 7) << "Saturday after Monday 2026-03-02";

    // Changes nothing but the date mode of the event just saved. The weekday set must return from
    // 6-7 to 1-7, so that 15 March 2026 is limited by its date alone, while the time 08:30
    // survives the second editing.
    TEditEventForm& again = Editor(event);
    again.rbSingleDate->click();
    again.dtpDate->setDate(QDate(2026, 3, 15));
    EXPECT_TRUE(PressOK(again).empty());
    EXPECT_EQ(ByteSetToStr(event->GetDay()), "15");
    EXPECT_EQ(ByteSetToStr(event->GetMonth()), "3");
    EXPECT_EQ(ByteSetToStr(event->GetWeekday()), "1-7");
    EXPECT_EQ(event->GetYear(), 2026);
    EXPECT_EQ(event->GetNextExecution(),
              NextEventExecution(PatternOf(event), instance->FakeNow()));
    EXPECT_EQ(DecodeDateTime(event->GetNextExecution()).Hour, 8);
}

TEST_F(EventEditorTest, ExpiryScopeAndActionsAreWrittenByOKOnly) {
    TRef<IEventListItem> event = NewEvent("1-31", "1-12", "1-7", 0, "8", "0", "0");
    // The two scope flags start as opposites and are both flipped below, so exchanged or unwritten
    // flags would show.
    event->SetRunInAutomation(true);
    event->SetRunInAssist(false);
    TEditEventForm& form = Editor(event);
    EXPECT_FALSE(form.cbExpires->isChecked());
    EXPECT_FALSE(form.dtpExpireDate->isEnabled());
    form.cbExpires->setChecked(true);
    EXPECT_TRUE(form.dtpExpireDate->isEnabled());
    form.dtpExpireDate->setDate(QDate(2026, 6, 30));
    form.dtpExpireTime->setTime(QTime(23, 59, 0));
    form.cbRunInAutomation->setChecked(false);
    form.cbRunInAssist->setChecked(true);
    auto added = New<TExecuteCommandAction>(Inst());
    added->SetTitle("Top of the hour");
    // Added to the list held by the editor. The event's own list must stay empty until OK copies
    // the result back.
    form.ActionsEditor().ActionList()->Add(TRef<IAction>(added.get()));
    EXPECT_EQ(event->GetActions()->GetCount(), 0) << "the editor works on a copy";
    EXPECT_TRUE(PressOK(form).empty());
    EXPECT_EQ(event->GetExpiration(),
              EncodeDateTime(TDateTimeParts{2026, 6, 30, 23, 59, 0, 0}));
    EXPECT_FALSE(event->GetRunInAutomation());
    EXPECT_TRUE(event->GetRunInAssist());
    ASSERT_EQ(event->GetActions()->GetCount(), 1);
    EXPECT_EQ(event->GetActions()->GetItem(0)->GetTitle(), "Top of the hour");

    TEditEventForm& again = Editor(event);
    EXPECT_TRUE(again.cbExpires->isChecked());
    EXPECT_EQ(again.dtpExpireDate->date(), QDate(2026, 6, 30));
    EXPECT_EQ(again.dtpExpireTime->time(), QTime(23, 59, 0));
    EXPECT_EQ(again.ActionsEditor().View().model()->rowCount({}), 1);
    // Expiry and actions are both changed before Cancel, and the event must keep its one action
    // and its expiry date.
    again.cbExpires->setChecked(false);
    again.ActionsEditor().ActionList()->Clear();
    again.btnCancel->click();
    EXPECT_EQ(event->GetActions()->GetCount(), 1) << "Cancel keeps the actions";
    EXPECT_GT(event->GetExpiration().Value, 0);

    // Clearing the box and pressing OK writes the zero date, which stands for an event that does
    // not expire.
    TEditEventForm& third = Editor(event);
    third.cbExpires->setChecked(false);
    EXPECT_TRUE(PressOK(third).empty());
    EXPECT_EQ(event->GetExpiration().Value, 0);
}

TEST_F(EventEditorTest, PatternFieldsThatDoNotReadKeepTheDialogOpenAndTheEventUnchanged) {
    struct TFieldCase {
        const char* hour;
        const char* minute;
        std::vector<std::string> messages; // none: accepted
        const char* focused;
    };
    // "0-59,5" names 5 twice and is accepted as the plain set 0-59. Equal range ends, a range
    // falling from 60 and the value 75 are refused. The last row has two bad fields: both are
    // reported, hours first, and the focus goes to the first of them.
    const std::vector<TFieldCase> cases = {
        {"8", "0-59,5", {}, nullptr},
        {"8", "5-5", {"Invalid value for \"minutes\"."}, "edMinute"},
        {"8", "60-10", {"Invalid value for \"minutes\"."}, "edMinute"},
        {"8", "75", {"Invalid value for \"minutes\"."}, "edMinute"},
        {"24-3", "5-5", {"Invalid value for \"hours\".", "Invalid value for \"minutes\"."},
         "edHour"},
    };
    for (const TFieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + " / " + c.minute);
        TRef<IEventListItem> event = NewEvent("1-31", "1-12", "1-7", 0, "6", "15", "0");
        const TDateTime nextBefore = event->GetNextExecution();
        TEditEventForm& form = Editor(event);
        form.rbCustomTime->click();
        form.edHour->setText(c.hour);
        form.edMinute->setText(c.minute);
        // A valid change beside the bad field: it must not be written either when the pattern is
        // refused, so OK stores everything or nothing.
        form.edDescription->setText("Changed");
        EXPECT_EQ(PressOK(form), c.messages);
        if (c.messages.empty()) {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(event->GetMinute(), StrToByteSet("0-59"));
            EXPECT_EQ(event->GetDescription(), "Changed");
            continue;
        }
        EXPECT_TRUE(form.isVisible()) << "the editor stays open";
        EXPECT_EQ(form.focusWidget(), form.findChild<QWidget*>(c.focused));
        EXPECT_EQ(ByteSetToStr(event->GetHour()), "6");
        EXPECT_EQ(ByteSetToStr(event->GetMinute()), "15");
        EXPECT_EQ(event->GetDescription(), "News");
        // An unchanged next execution shows that the refused input did not reschedule the event
        // either.
        EXPECT_EQ(event->GetNextExecution(), nextBefore);
    }
}

} // namespace
} // namespace kestrova::test
