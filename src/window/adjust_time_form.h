#pragma once
// TAdjustTimeForm: sets the offset of the program's clock against the computer's clock. Both
// pickers start at the corrected clock; Set makes the date of the date picker and the time of
// the time picker the corrected clock's reading, Reset removes the offset, Cancel (and the close
// box) changes nothing. GUI thread only.

#include "core/contracts/instance_data.h"
#include "core/date_time.h"

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kestrova {

class TAdjustTimeForm : public QDialog {
public:
    TAdjustTimeForm(QWidget* owner, const TInstanceRef& instance);

    void btnSetClick();
    void btnResetClick();

    // The whole days of the date picker and the time of day of the time picker.
    TDateTime PickedDateTime() const;

    QDateEdit* dtpDate = nullptr;
    QTimeEdit* dtpTime = nullptr;
    QPushButton* btnSet = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TInstanceRef m_instance;
};

} // namespace kestrova
