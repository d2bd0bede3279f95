/*
 * Builds three panes that each fill their form with a single widget. The clock pane formats the
 * instance's time into a label whenever its timer fires; the LED pane leaves the drawing to the
 * clock widget it creates. The comment pane watches the viewport of a read-only text box, accepts
 * drags that carry a playlist and shows a comment on the drop. The base FormCreate runs first in
 * each.
 */
#include "window/browsers/clock_browser.h"

#include "core/format_date_time.h"
#include "core/format_settings.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/views/drag_data_provider.h"
#include "window/browsers/base_vt_browser.h"
#include "window/led_clock.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Milliseconds: four ticks a second, so a new second shows about a quarter of a second late at
// most.
constexpr int kClockBrowserInterval = 250;

QVBoxLayout* BrowserFillLayout(QWidget* form) {
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

void TClockBrowserForm::FormCreate() {
    TBaseBrowserForm::FormCreate();
    m_timeFormat = std::string(kFormatSettings.LongTimeFormat);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblTime"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font = m_label->font();
    font.setPointSize(font.pointSize() * 3);
    font.setBold(true);
    m_label->setFont(font);
    BrowserFillLayout(this)->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setInterval(kClockBrowserInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer->start();
    // Fills the label now; otherwise it would stay empty until the first timeout.
    Tick();
}

void TClockBrowserForm::Tick() {
    m_label->setText(ToQString(FormatDateTimeEx(m_timeFormat, Instance()->FakeNow())));
}

void TLEDClockBrowserForm::FormCreate() {
    TBaseBrowserForm::FormCreate();
    m_clock = new TLEDClock(this, Instance());
    BrowserFillLayout(this)->addWidget(m_clock);
}

void TCommentViewerBrowserForm::FormCreate() {
    TBaseBrowserForm::FormCreate();
    m_memo = new QTextEdit(this);
    m_memo->setObjectName(QStringLiteral("mmoComment"));
    m_memo->setReadOnly(true);
    m_memo->setAcceptDrops(false);
    BrowserFillLayout(this)->addWidget(m_memo);
    IConfiguration& config = *Instance()->GetConfig();
    QPalette palette = m_memo->palette();
    // The memo's own font and text colour are the starting values handed to ReadFont. A font sized
    // in pixels reports -1 points and is entered as 9.
    TFontRecord record{FromQString(m_memo->font().family()),
                       m_memo->font().pointSize() > 0 ? m_memo->font().pointSize() : 9, 0,
                       QColorToColor(palette.color(QPalette::Text))};
    config.ReadFont(kBrowserSkinCategory, "CommentViewerBrowser", "", record);
    m_memo->setFont(FontRecordToQFont(record));
    palette.setColor(QPalette::Text, ColorToQColor(record.Color));
    palette.setColor(QPalette::Base,
                     ColorToQColor(config.ReadColor(kBrowserSkinCategory, "CommentViewerBrowser",
                                                    "BackgroundColor",
                                                    QColorToColor(palette.color(QPalette::Base)))));
    m_memo->setPalette(palette);
    setAcceptDrops(true);
    m_memo->viewport()->setAcceptDrops(true);
    // Qt runs the filter installed last first, so the pane sees a drag before the text box handles
    // it.
    m_memo->viewport()->installEventFilter(this);
}

void TCommentViewerBrowserForm::ShowCommentOf(const TRef<IPlaylist>& playlist) {
    // Without a first item the comment shown before stays in place.
    if (!playlist || playlist->GetCount() == 0)
        return;
    m_memo->setPlainText(ToQString(playlist->GetItem(0)->GetComment()));
}

bool TCommentViewerBrowserForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter and move events both derive from QDropEvent, so one cast serves. Other drags go on to
    // the base.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (DraggedPlaylistOf(drag->mimeData())) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (TRef<IPlaylist> playlist = DraggedPlaylistOf(drop->mimeData())) {
            ShowCommentOf(playlist);
            drop->acceptProposedAction();
            return true;
        }
    }
    return TBaseBrowserForm::eventFilter(watched, event);
}

} // namespace kestrova
