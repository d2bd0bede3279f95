/*
 * Builds a window around the system log list, with a toolbar to empty the log and to pick
 * categories. FormCreate makes all the widgets and must run before the window is shown, because
 * showEvent uses them. The list owns the set of shown categories; the menu's check marks only
 * mirror it, refreshed each time the menu opens, and a toggled entry writes the changed set back.
 * Clearing acts on the logger's entries and not on the list widget.
 */
#include "shell/system_log_viewer.h"

#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "gui/icons/png_store.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "shell/system_log_tree_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QIcon SystemLogViewerIcon(const char* name) {
    return QIcon(QPixmap::fromImage(GetImage(name, 16, false, false)));
}

} // namespace

TSystemLogViewerForm::TSystemLogViewerForm(QWidget*, const TInstanceRef& instance)
    : TBaseInstanceForm(nullptr, instance) {
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(640, 400);
}

TSystemLogViewerForm::~TSystemLogViewerForm() {
    // Deleted here while the form is still whole; left to QWidget's destructor, the list would go
    // only after the form's own parts. Before FormCreate the pointer is null and the delete does
    // nothing.
    delete m_logView;
    m_logView = nullptr;
}

void TSystemLogViewerForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clearAction = m_toolBar->addAction(SystemLogViewerIcon("systemlog_clear"),
                                         ToQString(_("Clear")));
    connect(m_clearAction, &QAction::triggered, this, [this] { ClearExecute(); });

    m_viewMenu = new QMenu(this);
    for (size_t i = 0; i < EnumCount<TLogCategory>(); ++i) {
        const auto category = static_cast<TLogCategory>(i);
        QAction* entry = m_viewMenu->addAction(TSystemLogTreeView::CategoryIcon(category),
                                               ToQString(LogCategoryCaption(category)));
        entry->setCheckable(true);
        // The category's number travels with the menu entry; ViewMenuPopup and ViewEntryToggled
        // turn it back into the category.
        entry->setData(static_cast<int>(category));
        connect(entry, &QAction::toggled, this,
                [this, entry](bool checked) { ViewEntryToggled(entry, checked); });
    }
    connect(m_viewMenu, &QMenu::aboutToShow, this, [this] { ViewMenuPopup(); });
    m_viewButton = new QToolButton(m_toolBar);
    m_viewButton->setIcon(SystemLogViewerIcon("systemlog_view"));
    m_viewButton->setText(ToQString(_("View")));
    m_viewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewButton->setPopupMode(QToolButton::InstantPopup);
    m_viewButton->setMenu(m_viewMenu);
    m_toolBar->addWidget(m_viewButton);
    layout->addWidget(m_toolBar);

    // From here on ViewMenuPopup may run, as it asks the list for its categories.
    m_logView = new TSystemLogTreeView(this, Instance());
    layout->addWidget(m_logView, 1);

    m_modalButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_modalButtons);
    buttons->addStretch(1);
    m_closeButton = new QPushButton(ToQString(_("Close")), m_modalButtons);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(m_closeButton);
    layout->addWidget(m_modalButtons);
    m_modalButtons->setVisible(false);
    // Sets the check marks once now, so that the menu is right even for code that reads it before
    // it was ever opened.
    ViewMenuPopup();
}

void TSystemLogViewerForm::showEvent(QShowEvent* event) {
    setWindowTitle(ToQString(Format(_("Kestrova System Log - %s"), Instance()->GetName())));
    // Whether the window is modal is settled by how it is opened, which FormCreate cannot know
    // yet, so the button row is decided at each show.
    m_modalButtons->setVisible(isModal());
    TBaseInstanceForm::showEvent(event);
}

void TSystemLogViewerForm::ViewMenuPopup() {
    const TLogCategories shown = m_logView->ShownCategories();
    for (QAction* entry : m_viewMenu->actions()) {
        // setChecked emits toggled, which would run ViewEntryToggled for a mark the user did not
        // change.
        const QSignalBlocker quiet(entry);
        entry->setChecked(shown.Contains(static_cast<TLogCategory>(entry->data().toInt())));
    }
}

void TSystemLogViewerForm::ViewEntryToggled(QAction* action, bool checked) {
    // Starts from the list's current set and changes one category: with lcInfo and lcError shown,
    // unchecking lcInfo leaves lcError.
    TLogCategories shown = m_logView->ShownCategories();
    const auto category = static_cast<TLogCategory>(action->data().toInt());
    if (checked)
        shown.Include(category);
    else
        shown.Exclude(category);
    m_logView->SetShownCategories(shown);
}

void TSystemLogViewerForm::ClearExecute() {
    if (!ConfirmDlg(_("Are you sure you want to clear the system log?"), false))
        return;
    // Both references are held until Clear returns. With no logger or no entry list the confirmed
    // request does nothing.
    if (TRef<ILogger> logger = Instance()->GetLogger())
        if (TRef<ILogEntryList> entries = logger->GetEntries())
            entries->Clear();
}

} // namespace kestrova
