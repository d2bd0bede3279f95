/*
 * Edits an event's schedule through several input modes that all end up in six pattern text
 * fields: month, day, weekday, hour, minute and second. LoadEvent fills those fields from the
 * event, picks the radio buttons that fit and lets ApplyDateMode and ApplyTimeMode enable the
 * matching inputs. The same two methods rewrite the pattern fields whenever a mode or one of its
 * inputs changes. OK parses only the pattern fields, plus the single date's year, and writes to
 * the event once all of them are valid. FormCreate must have run before LoadEvent, since it makes
 * the embedded action editor.
 */
#include "editors/edit_event_form.h"

#include "core/byte_set.h"
#include "core/contracts/factory.h"
#include "core/date_time.h"
#include "core/enum_table.h"
#include "editors/edit_action_list_form.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "playout/event_schedule.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {
namespace {

QDate EventFormQDate(TDateTime value) {
    const TDateTimeParts parts = DecodeDateTime(value);
    return QDate(parts.Year, parts.Month, parts.Day);
}

QTime EventFormQTime(TDateTime value) {
    const TDateTimeParts parts = DecodeDateTime(value);
    return QTime(parts.Hour, parts.Minute, parts.Second);
}

// The whole day of the date (0 for a date outside the calendar's years).
double EventFormDays(const QDate& date) {
    TDateTime day;
    // A failed encoding is answered with 0 instead of an exception.
    return TryEncodeDate(date.year(), date.month(), date.day(), day) ? day.Value : 0.0;
}

// Produces the text that the OK handler later reads back with StrToByteSet.
QString EventFormSetText(const TByteSet& set) { return ToQString(ByteSetToStr(set)); }

// One pattern field read for OK: its text, the members it may hold and the name its message uses.
struct TEventFormField {
    QLineEdit* edit;
    const TByteSet& limits;
    // Kept untranslated; the text is translated when the message is shown.
    const char* message;
    // Filled by the checking loop in btnOKClick and written to the event only after every field
    // has passed.
    TByteSet value;
};

QLineEdit* EventFormField(QWidget* group, const char* name) {
    auto* field = new QLineEdit(group);
    field->setObjectName(name);
    return field;
}

} // namespace

TEditEventForm* TEditEventForm::Create(QWidget* owner, const TInstanceRef& instance) {
    // RunFormCreate completes the dialog with the action editor, which the constructor alone
    // leaves null.
    return RunFormCreate(new TEditEventForm(owner, instance));
}

TEditEventForm::TEditEventForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance) {
    setWindowTitle(ToQString(_("Edit Event")));
    auto* layout = new QVBoxLayout(this);
    auto* patterns = new QHBoxLayout;
    // Both groups must be built before the lines below, which put gbDate and gbTime into the
    // layout.
    BuildDateGroup();
    BuildTimeGroup();
    patterns->addWidget(gbDate);
    patterns->addWidget(gbTime);
    layout->addLayout(patterns);

    auto* details = new QFormLayout;
    edDescription = new QLineEdit(this);
    edDescription->setObjectName("edDescription");
    details->addRow(ToQString(_("Description:")), edDescription);
    auto* expiry = new QHBoxLayout;
    cbExpires = new QCheckBox(ToQString(_("Expires")), this);
    cbExpires->setObjectName("cbExpires");
    dtpExpireDate = new QDateEdit(this);
    dtpExpireDate->setObjectName("dtpExpireDate");
    dtpExpireDate->setDisplayFormat("yyyy-MM-dd");
    dtpExpireDate->setCalendarPopup(true);
    dtpExpireTime = new QTimeEdit(this);
    dtpExpireTime->setObjectName("dtpExpireTime");
    dtpExpireTime->setDisplayFormat("HH:mm:ss");
    expiry->addWidget(cbExpires);
    expiry->addWidget(dtpExpireDate);
    expiry->addWidget(dtpExpireTime);
    expiry->addStretch(1);
    details->addRow(expiry);
    auto* scope = new QHBoxLayout;
    cbRunInAutomation = new QCheckBox(ToQString(_("Run in automation mode")), this);
    cbRunInAutomation->setObjectName("cbRunInAutomation");
    cbRunInAssist = new QCheckBox(ToQString(_("Run in assist mode")), this);
    cbRunInAssist->setObjectName("cbRunInAssist");
    scope->addWidget(cbRunInAutomation);
    scope->addWidget(cbRunInAssist);
    scope->addStretch(1);
    details->addRow(scope);
    layout->addLayout(details);

    gbActions = new QGroupBox(ToQString(_("Actions")), this);
    gbActions->setObjectName("gbActions");
    // The layout attaches itself to the group box through its parent; FormCreate fetches it again
    // with layout() to add the action editor.
    new QVBoxLayout(gbActions);
    layout->addWidget(gbActions, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(ToQString(_("OK")), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(ToQString(_("Cancel")), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel needs no undo: until OK the edits live only in the controls and in the copied action
    // list.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Fires only when the tick really changes, so LoadEvent also calls UpdateExpiry itself.
    connect(cbExpires, &QCheckBox::toggled, this, [this] { UpdateExpiry(); });
    resize(640, 560);
}

void TEditEventForm::BuildDateGroup() {
    gbDate = new QGroupBox(ToQString(_("Date")), this);
    gbDate->setObjectName("gbDate");
    auto* grid = new QGridLayout(gbDate);
    auto radio = [this](const char* name, const std::string& text) {
        auto* button = new QRadioButton(ToQString(text), gbDate);
        button->setObjectName(name);
        // Uses clicked and not toggled, so setChecked in LoadEvent does not run the mode halfway
        // through loading; LoadEvent applies it once at the end of the date part.
        connect(button, &QRadioButton::clicked, this, [this] { ApplyDateMode(); });
        return button;
    };
    auto edit = [this](const char* name) { return EventFormField(gbDate, name); };
    rbEachDay = radio("rbEachDay", _("Each day"));
    rbWeekdays = radio("rbWeekdays", _("Weekdays:"));
    rbSingleDate = radio("rbSingleDate", _("Single date:"));
    rbCustomDate = radio("rbCustomDate", _("Custom:"));
    grid->addWidget(rbEachDay, 0, 0, 1, 2);
    grid->addWidget(rbWeekdays, 1, 0, 1, 2);
    auto* days = new QGridLayout;
    const std::array<std::pair<const char*, std::string>, 7> names = {
        {{"cbMonday", _("Monday")},
         {"cbTuesday", _("Tuesday")},
         {"cbWednesday", _("Wednesday")},
         {"cbThursday", _("Thursday")},
         {"cbFriday", _("Friday")},
         {"cbSaturday", _("Saturday")},
         {"cbSunday", _("Sunday")}}};
    // Same Monday to Sunday order as the names above and as WeekdayBoxes. Each entry points at the
    // member that receives the new box.
    std::array<QCheckBox**, 7> boxes = {&cbMonday,   &cbTuesday,  &cbWednesday, &cbThursday,
                                        &cbFriday,   &cbSaturday, &cbSunday};
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(ToQString(names[i].second), gbDate);
        box->setObjectName(names[i].first);
        // toggled also fires on setChecked from code, which is why LoadEvent blocks signals while
        // it ticks the boxes. The test keeps a change from touching the pattern fields in other
        // modes.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (rbWeekdays->isChecked())
                ApplyDateMode();
        });
        *boxes[i] = box;
        // Four boxes to a row: Saturday has index 5 and lands in row 1, column 1.
        days->addWidget(box, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    grid->addLayout(days, 2, 0, 1, 2);
    dtpDate = new QDateEdit(gbDate);
    dtpDate->setObjectName("dtpDate");
    dtpDate->setDisplayFormat("yyyy-MM-dd");
    dtpDate->setCalendarPopup(true);
    // Also raised when code sets the date. Only in single date mode may the picker overwrite the
    // day and month patterns.
    connect(dtpDate, &QDateEdit::dateChanged, this, [this] {
        if (rbSingleDate->isChecked())
            ApplyDateMode();
    });
    grid->addWidget(rbSingleDate, 3, 0);
    grid->addWidget(dtpDate, 3, 1);
    grid->addWidget(rbCustomDate, 4, 0, 1, 2);
    auto* custom = new QFormLayout;
    edDay = edit("edDay");
    edMonth = edit("edMonth");
    edWeekday = edit("edWeekday");
    custom->addRow(ToQString(_("Day:")), edDay);
    custom->addRow(ToQString(_("Month:")), edMonth);
    custom->addRow(ToQString(_("Weekday:")), edWeekday);
    grid->addLayout(custom, 5, 0, 1, 2);
}

void TEditEventForm::BuildTimeGroup() {
    gbTime = new QGroupBox(ToQString(_("Time")), this);
    gbTime->setObjectName("gbTime");
    auto* grid = new QGridLayout(gbTime);
    auto radio = [this](const char* name, const std::string& text) {
        auto* button = new QRadioButton(ToQString(text), gbTime);
        button->setObjectName(name);
        connect(button, &QRadioButton::clicked, this, [this] { ApplyTimeMode(); });
        return button;
    };
    auto edit = [this](const char* name) { return EventFormField(gbTime, name); };
    rbEachHour = radio("rbEachHour", _("Each hour"));
    rbSingleTime = radio("rbSingleTime", _("Single time:"));
    rbCustomTime = radio("rbCustomTime", _("Custom:"));
    grid->addWidget(rbEachHour, 0, 0, 1, 2);
    auto* eachHour = new QFormLayout;
    edEachMinute = edit("edEachMinute");
    edEachSecond = edit("edEachSecond");
    eachHour->addRow(ToQString(_("Minute:")), edEachMinute);
    eachHour->addRow(ToQString(_("Second:")), edEachSecond);
    // textEdited reports typing only, not setText, so ApplyTimeMode can fill these two fields
    // without calling itself again.
    for (QLineEdit* field : {edEachMinute, edEachSecond})
        connect(field, &QLineEdit::textEdited, this, [this] {
            if (rbEachHour->isChecked())
                ApplyTimeMode();
        });
    grid->addLayout(eachHour, 1, 0, 1, 2);
    dtpTime = new QTimeEdit(gbTime);
    dtpTime->setObjectName("dtpTime");
    dtpTime->setDisplayFormat("HH:mm:ss");
    // Each change of the picker in single time mode goes straight to the hour, minute and second
    // patterns, which are what OK reads.
    connect(dtpTime, &QTimeEdit::timeChanged, this, [this] {
        if (rbSingleTime->isChecked())
            ApplyTimeMode();
    });
    grid->addWidget(rbSingleTime, 2, 0);
    grid->addWidget(dtpTime, 2, 1);
    grid->addWidget(rbCustomTime, 3, 0, 1, 2);
    auto* custom = new QFormLayout;
    edHour = edit("edHour");
    edMinute = edit("edMinute");
    edSecond = edit("edSecond");
    custom->addRow(ToQString(_("Hour:")), edHour);
    custom->addRow(ToQString(_("Minute:")), edMinute);
    custom->addRow(ToQString(_("Second:")), edSecond);
    grid->addLayout(custom, 4, 0, 1, 2);
    // The empty last row takes the spare height and keeps the inputs together at the top.
    grid->setRowStretch(5, 1);
}

void TEditEventForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    // The editor gets its own create handler run before it is embedded, so its icons and action
    // states are ready.
    m_actionsEditor = RunFormCreate(new TEditActionListForm(gbActions, Instance()));
    m_actionsEditor->setObjectName("EditActionList");
    m_actionsEditor->EmbedIn(gbActions);
    gbActions->layout()->addWidget(m_actionsEditor);
}

std::array<QCheckBox*, 7> TEditEventForm::WeekdayBoxes() const {
    // Index i stands for member i + 1 of the weekday set: Monday is 1 and Sunday is 7. Loading and
    // ApplyDateMode both rely on this order.
    return {cbMonday, cbTuesday, cbWednesday, cbThursday, cbFriday, cbSaturday, cbSunday};
}

void TEditEventForm::LoadEvent(const TRef<IEventListItem>& event) {
    // Stored even when null. The controls then stay as they are, and OK closes the dialog without
    // writing anything.
    m_event = event;
    if (!event)
        return;
    edDescription->setText(ToQString(event->GetDescription()));

    const TByteSet day = event->GetDay(), month = event->GetMonth(),
                   weekday = event->GetWeekday();
    const int32_t year = event->GetYear();
    // The raw patterns go in first. Custom mode leaves them as loaded, while the other modes write
    // their own texts in ApplyDateMode.
    edDay->setText(EventFormSetText(day));
    edMonth->setText(EventFormSetText(month));
    edWeekday->setText(EventFormSetText(weekday));
    const std::array<QCheckBox*, 7> boxes = WeekdayBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        // If weekday mode is still checked from an earlier event, the handler would run on
        // half-set boxes and overwrite the texts just loaded.
        const QSignalBlocker quiet(boxes[i]);
        boxes[i]->setChecked(weekday.test(i + 1));
    }
    const bool everyDay = day == TEventPatternLimits::Day() && month == TEventPatternLimits::Month();
    // Finds the lowest member. It is used only on sets with exactly one member, so that member is
    // the whole value; -1 would mean an empty set.
    auto single = [](const TByteSet& set) {
        for (size_t i = 0; i < set.size(); ++i)
            if (set.test(i))
                return static_cast<int>(i);
        return -1;
    };
    // A single date needs a year and exactly one day and month. Year 2023, month 2, day 30 passes
    // the counts but gives an invalid QDate, so the event falls through to custom mode.
    const QDate date = year > 0 && day.count() == 1 && month.count() == 1
                           ? QDate(year, single(month), single(day))
                           : QDate();
    {
        const QSignalBlocker quiet(dtpDate);
        // Without a single date the picker starts at the instance's current time, ready for a
        // switch to that mode. Signals are blocked because the radio buttons may still show the
        // previous event's mode.
        dtpDate->setDate(date.isValid() ? date : EventFormQDate(Instance()->FakeNow()));
    }
    // The full weekday set must be tested first, because such an event also meets the plain
    // everyDay test below and would show as weekdays with all seven boxes ticked.
    if (everyDay && weekday == TEventPatternLimits::Weekday())
        rbEachDay->setChecked(true);
    else if (everyDay)
        rbWeekdays->setChecked(true);
    else if (date.isValid())
        rbSingleDate->setChecked(true);
    else
        rbCustomDate->setChecked(true);
    ApplyDateMode();

    const TByteSet hour = event->GetHour(), minute = event->GetMinute(),
                   second = event->GetSecond();
    edHour->setText(EventFormSetText(hour));
    edMinute->setText(EventFormSetText(minute));
    edSecond->setText(EventFormSetText(second));
    // Must be filled before ApplyTimeMode: each-hour mode copies these two back into edMinute and
    // edSecond and would otherwise replace the loaded patterns with old text.
    edEachMinute->setText(EventFormSetText(minute));
    edEachSecond->setText(EventFormSetText(second));
    // Hour 8, minute 15, second 0 gives the single time 08:15:00. With minutes 0 and 30 the count
    // is 2, the time stays invalid and the event is shown as custom.
    const QTime time = hour.count() == 1 && minute.count() == 1 && second.count() == 1
                           ? QTime(single(hour), single(minute), single(second))
                           : QTime();
    {
        const QSignalBlocker quiet(dtpTime);
        dtpTime->setTime(time.isValid() ? time : EventFormQTime(Instance()->FakeNow()));
    }
    // Only the hours decide this mode; the minutes and seconds may be any pattern, since the
    // each-hour fields can show them.
    if (hour == TEventPatternLimits::Hour())
        rbEachHour->setChecked(true);
    else if (time.isValid())
        rbSingleTime->setChecked(true);
    else
        rbCustomTime->setChecked(true);
    ApplyTimeMode();

    // A fresh list for each load, so edits never reach the event's own list before OK. An event
    // without a list shows an empty one.
    m_actions = Instance()->GetFactory()->CreateActionList();
    if (TRef<IActionList> actions = event->GetActions())
        m_actions->Copy(TRef<IPersistentList>(actions.get()), true);
    m_actionsEditor->SetActionList(m_actions);

    const TDateTime expiration = event->GetExpiration();
    // An expiration of 0 means none. The pickers then start at the instance's current time, and
    // the box stays unticked.
    const TDateTime shown = expiration.Value > 0 ? expiration : Instance()->FakeNow();
    cbExpires->setChecked(expiration.Value > 0);
    dtpExpireDate->setDate(EventFormQDate(shown));
    dtpExpireTime->setTime(EventFormQTime(shown));
    UpdateExpiry();

    cbRunInAutomation->setChecked(event->GetRunInAutomation());
    cbRunInAssist->setChecked(event->GetRunInAssist());
}

void TEditEventForm::ApplyDateMode() {
    const bool weekdays = rbWeekdays->isChecked(), single = rbSingleDate->isChecked(),
               custom = rbCustomDate->isChecked();
    // Inputs of the modes not chosen are disabled, so a pattern field can be typed into only in
    // custom mode.
    for (QCheckBox* box : WeekdayBoxes())
        box->setEnabled(weekdays);
    dtpDate->setEnabled(single);
    for (QLineEdit* field : {edDay, edMonth, edWeekday})
        field->setEnabled(custom);
    if (rbEachDay->isChecked()) {
        edDay->setText(EventFormSetText(TEventPatternLimits::Day()));
        edMonth->setText(EventFormSetText(TEventPatternLimits::Month()));
        edWeekday->setText(EventFormSetText(TEventPatternLimits::Weekday()));
    } else if (weekdays) {
        // Every day and month is allowed here, which leaves the weekday set as the only
        // restriction. LoadEvent recognises the mode by the same full sets.
        edDay->setText(EventFormSetText(TEventPatternLimits::Day()));
        edMonth->setText(EventFormSetText(TEventPatternLimits::Month()));
        TByteSet ticked;
        const std::array<QCheckBox*, 7> boxes = WeekdayBoxes();
        // Ticking Monday and Friday sets members 1 and 5.
        for (size_t i = 0; i < boxes.size(); ++i)
            ticked.set(i + 1, boxes[i]->isChecked());
        edWeekday->setText(EventFormSetText(ticked));
    } else if (single) {
        // A plain number reads back as a set with one member. The year has no pattern field; OK
        // takes it from the picker.
        edDay->setText(QString::number(dtpDate->date().day()));
        edMonth->setText(QString::number(dtpDate->date().month()));
        // All weekdays are allowed, so the day and month alone choose the date. Custom mode has no
        // branch: its fields keep what the previous mode wrote, as a starting point.
        edWeekday->setText(EventFormSetText(TEventPatternLimits::Weekday()));
    }
}

void TEditEventForm::ApplyTimeMode() {
    const bool eachHour = rbEachHour->isChecked(), single = rbSingleTime->isChecked(),
               custom = rbCustomTime->isChecked();
    for (QLineEdit* field : {edEachMinute, edEachSecond})
        field->setEnabled(eachHour);
    dtpTime->setEnabled(single);
    for (QLineEdit* field : {edHour, edMinute, edSecond})
        field->setEnabled(custom);
    if (eachHour) {
        // Each-hour mode owns only the minute and second inputs; they are copied into the pattern
        // fields because OK parses those.
        edHour->setText(EventFormSetText(TEventPatternLimits::Hour()));
        edMinute->setText(edEachMinute->text());
        edSecond->setText(edEachSecond->text());
    } else if (single) {
        const QTime time = dtpTime->time();
        edHour->setText(QString::number(time.hour()));
        edMinute->setText(QString::number(time.minute()));
        edSecond->setText(QString::number(time.second()));
        // Mirrors the time into the each-hour fields. After 14:30:05, a click on each hour
        // therefore starts with minute 30 and second 5.
        edEachMinute->setText(edMinute->text());
        edEachSecond->setText(edSecond->text());
    } else if (custom) {
        edEachMinute->setText(edMinute->text());
        edEachSecond->setText(edSecond->text());
    }
}

void TEditEventForm::UpdateExpiry() {
    dtpExpireDate->setEnabled(cbExpires->isChecked());
    dtpExpireTime->setEnabled(cbExpires->isChecked());
}

void TEditEventForm::btnOKClick() {
    if (!m_event) {
        accept();
        return;
    }
    // The order matters twice: messages appear in it, and the setters below pick the values by
    // index, with month at 0, day at 1 and second at 5.
    std::array<TEventFormField, 6> fields = {{
        {edMonth, TEventPatternLimits::Month(), N_("Invalid value for \"months\"."), {}},
        {edDay, TEventPatternLimits::Day(), N_("Invalid value for \"days\"."), {}},
        {edWeekday, TEventPatternLimits::Weekday(), N_("Invalid value for \"weekdays\"."), {}},
        {edHour, TEventPatternLimits::Hour(), N_("Invalid value for \"hours\"."), {}},
        {edMinute, TEventPatternLimits::Minute(), N_("Invalid value for \"minutes\"."), {}},
        {edSecond, TEventPatternLimits::Second(), N_("Invalid value for \"seconds\"."), {}},
    }};
    QLineEdit* firstFaulty = nullptr;
    // The loop goes on after a fault, so each faulty field gets its own message, while only the
    // first is remembered for the focus.
    for (TEventFormField& field : fields) {
        bool valid = true;
        try {
            // A text can fail in two ways: the parser throws, or it yields members outside the
            // limits, such as hour 25.
            field.value = StrToByteSet(FromQString(field.edit->text()));
            // A member outside the field's range would be dropped by the event without a word.
            valid = (field.value & ~field.limits).none();
        } catch (const std::exception&) {
            valid = false;
        }
        if (valid)
            continue;
        MessageDlgEx(_(field.message), mtError, _("Error"), {_("OK")}, 0, 0);
        if (!firstFaulty)
            firstFaulty = field.edit;
    }
    if (firstFaulty) {
        // The event stays as it was and the dialog open on the first field to mend.
        // In each-hour mode the minutes and seconds are typed into the each-hour fields.
        if (!firstFaulty->isEnabled() && firstFaulty == edMinute)
            firstFaulty = edEachMinute;
        else if (!firstFaulty->isEnabled() && firstFaulty == edSecond)
            firstFaulty = edEachSecond;
        // A disabled field cannot take the focus, hence the swap to the each-hour field above.
        firstFaulty->setFocus();
        return;
    }
    double expiration = 0;
    // Whole days plus the time as a fraction of a day: 18:00:00 is 64800 seconds, or 0.75. Left at
    // 0 when the box is unticked, which LoadEvent reads as no expiry.
    if (cbExpires->isChecked())
        expiration = EventFormDays(dtpExpireDate->date()) +
                     dtpExpireTime->time().msecsSinceStartOfDay() / 1000.0 / kSecondsPerDay;
    // Groups the setters into one update. EndUpdate must run on both ways out, so the handler
    // below calls it before passing the exception on.
    m_event->BeginUpdate();
    try {
        // Year 0 means no fixed year; LoadEvent offers a single date only for a year above 0.
        m_event->SetYear(rbSingleDate->isChecked() ? dtpDate->date().year() : 0);
        m_event->SetMonth(fields[0].value);
        m_event->SetDay(fields[1].value);
        m_event->SetWeekday(fields[2].value);
        m_event->SetHour(fields[3].value);
        m_event->SetMinute(fields[4].value);
        m_event->SetSecond(fields[5].value);
        m_event->SetDescription(FromQString(edDescription->text()));
        // The edited copy goes back into the event's own list object, which stays the same.
        // Nothing is copied if either list is absent.
        if (TRef<IActionList> actions = m_event->GetActions(); actions && m_actions)
            actions->Copy(TRef<IPersistentList>(m_actions.get()), true);
        // Set in every case, so unticking the box clears an earlier expiry.
        m_event->SetExpiration(TDateTime(expiration));
        m_event->SetRunInAutomation(cbRunInAutomation->isChecked());
        m_event->SetRunInAssist(cbRunInAssist->isChecked());
        m_event->Invalidate();
    } catch (...) {
        m_event->EndUpdate();
        throw;
    }
    // The update is closed before accept, so the event is complete when the dialog reports
    // success.
    m_event->EndUpdate();
    accept();
}

} // namespace kestrova
