#pragma once
// TEditEventForm: the dialog that edits one scheduled event. The operator picks the days (each
// day, certain weekdays, a single date or custom patterns) and the times (each hour at given
// minutes and seconds, a single time or custom patterns); the dialog turns them into the event's
// six pattern sets. Besides: the description, the expiry, whether the event runs in automation
// and in assist mode, and its actions in an embedded action list editor on a copy.
//
// OK checks every pattern field first: a field that does not read as a set of its own range
// shows a message naming it, and the dialog stays open on the first such field with the event
// unchanged, so no event is saved that fires at times nobody chose.

#include "core/contracts/event_list.h"
#include "gui/base_instance_form.h"

#include <array>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace kestrova {

class TEditActionListForm;

class TEditEventForm : public TBaseInstanceForm {
    KESTROVA_FORM(TEditEventForm)
public:
    // A new dialog, its create handler run.
    static TEditEventForm* Create(QWidget* owner, const TInstanceRef& instance);
    TEditEventForm(QWidget* owner, const TInstanceRef& instance);

    void FormCreate() override;

    void LoadEvent(const TRef<IEventListItem>& event);
    const TRef<IEventListItem>& Event() const { return m_event; }
    TEditActionListForm& ActionsEditor() { return *m_actionsEditor; }

    // Date and time modes as the radio buttons choose them; also run on their clicks.
    void ApplyDateMode();
    void ApplyTimeMode();

    QGroupBox* gbDate = nullptr;
    QRadioButton* rbEachDay = nullptr;
    QRadioButton* rbWeekdays = nullptr;
    QCheckBox* cbMonday = nullptr;
    QCheckBox* cbTuesday = nullptr;
    QCheckBox* cbWednesday = nullptr;
    QCheckBox* cbThursday = nullptr;
    QCheckBox* cbFriday = nullptr;
    QCheckBox* cbSaturday = nullptr;
    QCheckBox* cbSunday = nullptr;
    QRadioButton* rbSingleDate = nullptr;
    QDateEdit* dtpDate = nullptr;
    QRadioButton* rbCustomDate = nullptr;
    QLineEdit* edDay = nullptr;
    QLineEdit* edMonth = nullptr;
    QLineEdit* edWeekday = nullptr;
    QGroupBox* gbTime = nullptr;
    QRadioButton* rbEachHour = nullptr;
    QLineEdit* edEachMinute = nullptr;
    QLineEdit* edEachSecond = nullptr;
    QRadioButton* rbSingleTime = nullptr;
    QTimeEdit* dtpTime = nullptr;
    QRadioButton* rbCustomTime = nullptr;
    QLineEdit* edHour = nullptr;
    QLineEdit* edMinute = nullptr;
    QLineEdit* edSecond = nullptr;
    QLineEdit* edDescription = nullptr;
    QCheckBox* cbExpires = nullptr;
    QDateEdit* dtpExpireDate = nullptr;
    QTimeEdit* dtpExpireTime = nullptr;
    QCheckBox* cbRunInAutomation = nullptr;
    QCheckBox* cbRunInAssist = nullptr;
    QGroupBox* gbActions = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildDateGroup();
    void BuildTimeGroup();
    void UpdateExpiry();
    void btnOKClick();
    std::array<QCheckBox*, 7> WeekdayBoxes() const;

    TRef<IEventListItem> m_event;
    TRef<IActionList> m_actions; // the copy the embedded editor edits
    TEditActionListForm* m_actionsEditor = nullptr;
};

} // namespace kestrova
