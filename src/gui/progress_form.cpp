/*
 * Runs a long job inside a dialog without a second thread. The first show event arms timWork, and
 * its timeout calls WorkTimer from the event loop, which runs OnWork and then closes the dialog
 * with a result taken from m_canceled. While the job runs, its own progress calls hand control
 * back to Qt for a moment, and that is when a click on Cancel gets through. TProgressFormWrapper
 * creates an ownerless form and deletes it when its own life ends.
 */
#include "gui/progress_form.h"

#include "gui/gui_exception.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

TProgressForm::TProgressForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance) {
    setMinimumWidth(400);
    pnlItem = new QLabel(this);
    pnlItem->setObjectName(QStringLiteral("pnlItem"));
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlItem);
    layout->addWidget(pbProgress);
    layout->addWidget(Panel2);
    timWork = new QTimer(this);
    timWork->setObjectName(QStringLiteral("timWork"));
    timWork->setSingleShot(true);
    // Interval 0 fires once control is back in the event loop, so the job starts after the show
    // event has been handled and not inside it.
    timWork->setInterval(0);
    connect(timWork, &QTimer::timeout, this, [this] { WorkTimer(); });
    // Only marks the job canceled: the job polls WasCanceled and ends itself.
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

void TProgressForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    btnCancel->setText(ToQString(_("Cancel")));
    m_firstShow = true;
    m_working = false;
}

void TProgressForm::showEvent(QShowEvent* event) {
    TBaseInstanceForm::showEvent(event);
    // Later shows, after a hide for instance, do not start the job again; FormCreate sets the flag
    // anew.
    if (m_firstShow) {
        m_firstShow = false;
        timWork->start();
    }
}

void TProgressForm::WorkTimer() {
    timWork->stop();
    if (OnWork) {
        m_working = true;
        try {
            OnWork(*this);
        } catch (...) {
            // Cleared before the handler runs, so Working() is already false by then. Returning
            // skips done(), and no dialog result is set.
            m_working = false;
            HandleGuiException(); // the window stays open
            return;
        }
        m_working = false;
    }
    // A canceled job returns normally like a finished one, so only m_canceled tells the two apart
    // for the caller.
    done(m_canceled ? QDialog::Rejected : QDialog::Accepted);
}

void TProgressForm::StartProgress() {
    pbProgress->setValue(0);
    pnlItem->clear();
    show();
}

void TProgressForm::StopProgress() { hide(); }

// With the minimum at 0, a maximum of 0 makes Qt show a busy bar without a percentage.
void TProgressForm::SetMax(int32_t iValue) { pbProgress->setMaximum(iValue); }

void TProgressForm::SetPosition(int32_t iValue) {
    pbProgress->setValue(iValue);
    // Handlers run inside this call, so WasCanceled can change between two steps of the job.
    QCoreApplication::processEvents();
}

void TProgressForm::StepIt() {
    int next = pbProgress->value() + 1;
    // Wraps round for jobs of unknown length: with maximum 10, a step from 10 gives 11 and the bar
    // restarts at its minimum.
    pbProgress->setValue(next > pbProgress->maximum() ? pbProgress->minimum() : next);
    pbProgress->repaint();
    QCoreApplication::processEvents();
}

void TProgressForm::SetTitle(const std::string& iValue) { setWindowTitle(ToQString(iValue)); }

void TProgressForm::SetCurrentItem(const std::string& iValue) { pnlItem->setText(ToQString(iValue)); }

TSkipRetryAbort TProgressForm::SkipRetryAbort(const std::string& iMessage) {
    int answer = MessageDlgEx(iMessage, mtConfirmation, _("Error"),
                              {_("Skip"), _("Retry"), _("Abort")}, 1, 2);
    // The answer is the index of the button in the list above; whatever is neither 0 nor 1 aborts.
    switch (answer) {
    case 0:
        return srtSkip;
    case 1:
        return srtRetry;
    default:
        return srtAbort;
    }
}

TRef<IProgressIndicator> TProgressForm::CreateSubIndicator() {
    return TRef<IProgressIndicator>(new TProgressFormWrapper(Instance()));
}

TProgressFormWrapper::TProgressFormWrapper(const TInstanceRef& instance)
    : m_instance(instance),
      m_form(static_cast<TProgressForm*>(
          TBaseInstanceFormAdapter<TProgressForm>().CreateForm(nullptr, instance))) {}

TProgressFormWrapper::~TProgressFormWrapper() {
    // No Qt parent owns the form, so it is deleted here, before the reference to the instance it
    // was made with is released.
    delete m_form;
    m_instance.Reset();
}

TRef<IProgressIndicator> TProgressFormWrapper::CreateStarted(const TInstanceRef& instance,
                                                             const std::string& title,
                                                             int32_t max, bool start) {
    TRef<TProgressFormWrapper> wrapper(new TProgressFormWrapper(instance));
    // Title and maximum are set before the window shows, so it never appears without them.
    wrapper->SetTitle(title);
    wrapper->SetMax(max);
    if (start)
        wrapper->StartProgress();
    return TRef<IProgressIndicator>(wrapper.get());
}

} // namespace kestrova
