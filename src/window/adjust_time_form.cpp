/*
 * Builds a small dialog around two pickers and converts between their Qt values and the day count
 * of TDateTime. Opening decodes the instance's corrected clock into the pickers; Set joins the
 * picked date and time into one value and stores its distance from the computer's clock with the
 * instance. The instance holds the only lasting state, so closing without Set or Reset leaves
 * nothing to undo.
 */
#include "window/adjust_time_form.h"

#include "core/translate.h"
#include "gui/qt_text.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

// Day 0 of the TDateTime count; 1 January 1900 is therefore day 2.
const QDate kAdjustTimeDayZero(1899, 12, 30);

QDateTime AdjustTimeToQDateTime(TDateTime t) {
    const TDateTimeParts parts = DecodeDateTime(t);
    return QDateTime(QDate(parts.Year, parts.Month, parts.Day),
                     QTime(parts.Hour, parts.Minute, parts.Second, parts.MilliSecond));
}

} // namespace

TAdjustTimeForm::TAdjustTimeForm(QWidget* owner, const TInstanceRef& instance)
    : QDialog(owner), m_instance(instance) {
    setObjectName("AdjustTimeForm");
    setWindowTitle(ToQString(_("Adjust time")));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    const QDateTime now = AdjustTimeToQDateTime(instance->FakeNow());
    dtpDate = new QDateEdit(now.date(), this);
    dtpDate->setObjectName("dtpDate");
    dtpDate->setCalendarPopup(true);
    dtpTime = new QTimeEdit(now.time(), this);
    dtpTime->setObjectName("dtpTime");
    dtpTime->setDisplayFormat("HH:mm:ss");
    fields->addRow(ToQString(_("Date:")), dtpDate);
    fields->addRow(ToQString(_("Time:")), dtpTime);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    btnSet = new QPushButton(ToQString(_("Set")), this);
    btnSet->setObjectName("btnSet");
    btnSet->setDefault(true);
    btnReset = new QPushButton(ToQString(_("Reset")), this);
    btnReset->setObjectName("btnReset");
    btnCancel = new QPushButton(ToQString(_("Cancel")), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnSet);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSet, &QPushButton::clicked, this, [this] { btnSetClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDateTime TAdjustTimeForm::PickedDateTime() const {
    const double days = static_cast<double>(kAdjustTimeDayZero.daysTo(dtpDate->date()));
    const double time =
        static_cast<double>(dtpTime->time().msecsSinceStartOfDay()) / static_cast<double>(kMSecsPerDay);
    return TDateTime(days + time);
}

void TAdjustTimeForm::btnSetClick() {
    // The computer's clock is the corrected one without its correction.
    const TDateTime computer = m_instance->FakeNow() - m_instance->GetTimeCorrection();
    // With the computer at 10:00 and a correction of 5 minutes, FakeNow is 10:05. Picking 12:00
    // then stores 2 hours, replacing the 5 minutes instead of adding to them. The clock is read at
    // the click, so time spent in the dialog does not distort the result.
    m_instance->SetTimeCorrection(PickedDateTime() - computer);
    accept();
}

void TAdjustTimeForm::btnResetClick() {
    m_instance->SetTimeCorrection(TDateTime(0));
    accept();
}

} // namespace kestrova
