/*
 * Shows a start-up window with a picture, the version and the newest status entry of the log. One
 * global pointer names the current splash, and the free functions act through it. FormCreate takes
 * the status from the entries already logged, and HandleMessage follows the later ones. The splash
 * ends either through CloseSplash, which waits for a timer, or through FreeSplash, which deletes
 * it at once.
 */
#include "shell/splash.h"

#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/observable.h"
#include "core/version.h"
#include "gui/icons/png_store.h"
#include "gui/qt_text.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QPointer<TSplashForm> g_currentSplash;

} // namespace

TSplashForm::TSplashForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

TSplashForm::~TSplashForm() {
    // A splash that its timer has released may be deleted after a new one was shown; the test
    // keeps it from clearing the pointer to the new one.
    if (g_currentSplash == this)
        g_currentSplash = nullptr;
}

void TSplashForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap::fromImage(GetImage("other__splash", -1, false, false)));
    layout->addWidget(m_picture);
    m_version = new QLabel(ToQString(_("Version ") + GetFileVersionText(true, true)), this);
    m_version->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_version);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(kCloseDelayMs);
    connect(m_closeTimer, &QTimer::timeout, this, [this] { CloseTimerFired(); });

    TRef<ILogger> logger = Instance()->GetLogger();
    if (!logger)
        return;
    // Observing starts before the existing entries are read, so an entry added between the two
    // steps is not missed.
    if (auto* observable = dynamic_cast<IObservable*>(logger.get()))
        MessageQueue()->Observe(observable);
    TRef<ILogEntryList> entries = logger->GetEntries();
    if (!entries)
        return;
    // The newest status entry of the log so far; later ones arrive as messages.
    TReadBracket<IBaseList> read(entries.get());
    // Goes backwards and stops at the first match. With an empty list i starts at -1 and the
    // status stays blank.
    for (int32_t i = entries->GetCount() - 1; i >= 0; --i) {
        TRef<ILogEntry> entry = entries->GetItem(i);
        if (entry && entry->GetCategory() == lcStatus) {
            SetStatus(entry->GetMessage());
            break;
        }
    }
}

void TSplashForm::HandleMessage(const TMessageRef& iMessage) {
    // Item 0 holds the category and item 1 the text, so a message with fewer than two items is
    // dropped before either is read.
    if (iMessage->GetMessageType() != "LOGGER_SYSTEMLOG" || iMessage->GetDataCount() < 2)
        return;
    if (iMessage->GetData(0).AsInteger() != static_cast<int32_t>(lcStatus))
        return;
    SetStatus(iMessage->GetData(1).AsString());
}

void TSplashForm::SetStatus(const std::string& text) {
    m_status->setText(ToQString(text));
    if (isVisible())
        m_status->repaint();
}

std::string TSplashForm::StatusText() const { return FromQString(m_status->text()); }
std::string TSplashForm::VersionText() const { return FromQString(m_version->text()); }

void TSplashForm::CloseSplash() {
    // A second call while the timer runs does not extend the delay.
    if (!m_closeTimer->isActive())
        m_closeTimer->start();
}

void TSplashForm::CloseTimerFired() {
    m_closeTimer->stop();
    // Released before the deferred deletion, so CurrentSplash returns null and SetSplashStatus
    // does nothing while the hidden form waits to be freed.
    if (g_currentSplash == this)
        g_currentSplash = nullptr;
    hide();
    // The call comes from a signal of the form's own child timer, so deleting the form here
    // directly would destroy the timer while it is still emitting.
    deleteLater();
}

TSplashForm* ShowSplash(const TInstanceRef& instance) {
    // Keeps at most one current splash; the destructor clears the pointer before the new form is
    // made.
    if (g_currentSplash)
        delete g_currentSplash.data();
    auto* splash = RunFormCreate(new TSplashForm(nullptr, instance));
    g_currentSplash = splash;
    splash->setWindowTitle(QStringLiteral("Kestrova"));
    splash->show();
    splash->SetStatus(_("Initializing..."));
    splash->repaint();
    return splash;
}

TSplashForm* CurrentSplash() { return g_currentSplash.data(); }

void SetSplashStatus(const std::string& text) {
    if (g_currentSplash)
        g_currentSplash->SetStatus(text);
}

void FreeSplash() {
    if (g_currentSplash)
        delete g_currentSplash.data();
    // A splash whose timer released it waits for the event loop that may not run again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kestrova
