/*
 * Builds the two-panel tag editor: a browser host on the left, one embedded item dialog on the
 * right. The constructor takes the instance and lays out the panels; FormCreate must follow, as it
 * makes the host and restores its panes. Items reach ShowItem either from the host's OnInsertItems
 * or from a drop on the right panel. The first show restores the window's position and then
 * reports errors logged during startup. The destructor saves panes and position before it frees
 * the dialogs and the host.
 */
#include "shell/tag_files_form.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/xml.h"
#include "editors/edit_playlist_item_form.h"
#include "gui/message_dialog.h"
#include "gui/options/form_position.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/qt_text.h"
#include "gui/views/drag_data_provider.h"
#include "shell/browser_host/new_browser_host.h"
#include "shell/browser_host/old_browser_host.h"
#include "shell/main_window_classes.h"
#include "shell/system_log_viewer.h"
#include "window/browsers/base_browser.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace kestrova {

namespace {

// The right panel: it takes a playlist dragged from one of the program's views.
class TTagDropPanel final : public QWidget {
public:
    // Without setAcceptDrops Qt would send the panel no drag events at all.
    explicit TTagDropPanel(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
    std::function<void(const TRef<IPlaylist>&)> OnDropPlaylist;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // A drag that carries no playlist is left unaccepted, so it cannot be dropped here.
        if (DraggedPlaylistOf(event->mimeData()))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (DraggedPlaylistOf(event->mimeData()))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        TRef<IPlaylist> playlist = DraggedPlaylistOf(event->mimeData());
        if (!playlist)
            return;
        event->acceptProposedAction();
        // Calling an empty std::function throws, so a panel without a handler just takes the drop.
        if (OnDropPlaylist)
            OnDropPlaylist(playlist);
    }
};

void TagFreeItemDialogs() {
    // A copy: each dialog takes itself out of the list as it goes.
    const std::vector<TEditPlaylistItemForm*> dialogs = TEditPlaylistItemForm::OpenDialogs();
    for (TEditPlaylistItemForm* dialog : dialogs)
        delete dialog;
}

} // namespace

QWidget* CreateTagFilesForm() {
    auto* form = new TTagFilesForm();
    try {
        // If this throws, the half-built window is freed here and the caller sees the exception;
        // otherwise the caller gets the window. A throwing constructor needs no such care, since
        // new releases the memory itself.
        form->FormCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

TTagFilesForm::TTagFilesForm() : m_instance(GetTagModeInstance()) {
    // The other methods use m_instance without a check. They may, because a constructor that
    // throws leaves no object, and its destructor never runs.
    if (!m_instance)
        throw Exception("The tag editor needs a running tag mode.");
    setObjectName(QStringLiteral("TagFilesForm"));
    setWindowTitle(QStringLiteral("KestrovaTag"));
    resize(1000, 650);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);
    pnlBrowser = new QWidget(splitter);
    pnlBrowser->setObjectName(QStringLiteral("pnlBrowser"));
    auto* browserLayout = new QVBoxLayout(pnlBrowser);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    auto* right = new TTagDropPanel(splitter);
    right->setObjectName(QStringLiteral("pnlRight"));
    right->OnDropPlaylist = [this](const TRef<IPlaylist>& playlist) {
        // The drop arrives inside a Qt event handler, and Qt does not support exceptions passing
        // through its event loop, so the error ends here as a message.
        try {
            ShowItem(playlist);
        } catch (const std::exception& e) {
            MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
        }
    };
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    pnlRight = right;
    // The order of these two calls fixes the sides, and the stretch factors below refer to it: 0
    // is the browser panel, 1 the right panel.
    splitter->addWidget(pnlBrowser);
    splitter->addWidget(pnlRight);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
}

TTagFilesForm::~TTagFilesForm() {
    // Must come before the host is deleted, since the panes are read from it.
    SaveState();
    // A window that was never shown never loaded its stored position, and saving now would
    // overwrite that with the default size.
    if (m_firstShowDone)
        SaveFormPosition(*m_instance, "TagMain", *this);
    TagFreeItemDialogs();
    // The member is null before the host's destructor starts, so BrowserHost() cannot return a
    // dying host. Left to QWidget, the host would be deleted only after m_instance was released.
    delete std::exchange(m_browserHost, nullptr);
}

std::string TTagFilesForm::StateFile(const TInstanceRef& instance) {
    return IncludeTrailingPathDelimiter(instance->GetRootFolder()) + kStateFileName;
}

std::string TTagFilesForm::DesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt may name a desktop folder that does not exist, hence the second check.
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return FromQString(desktop);
    return FromQString(QDir::homePath());
}

void TTagFilesForm::FormCreate() {
    // The output nodes were resolved as their modules added them, some before the audio module
    // brought its devices; without a playout nothing resolves them again, and pre-listening
    // would find no device.
    if (TRef<IAudioDeviceConfig> devices = m_instance->GetDeviceConfig())
        devices->UpdateDevices();
    const TBrowserOptions options =
        ReadBrowserOptions(*m_instance->GetConfig(), ccGUI, "Browser", kBrowserOptionsDefault);
    if (options.Contains(boOldStyle))
        m_browserHost = new TOldBrowserHostForm(pnlBrowser, m_instance);
    else
        m_browserHost = new TNewBrowserHostForm(pnlBrowser, m_instance);
    m_browserHost->setObjectName(QStringLiteral("BrowserHost"));
    // The host has to be created before LoadState fills it with panes.
    m_browserHost->FormCreate();
    pnlBrowser->layout()->addWidget(m_browserHost);
    m_browserHost->show();
    m_browserHost->OnInsertItems = [this](TBaseBrowserHostForm&, const TRef<IPlaylist>& items, uint8_t) {
        // ShowItem frees the old dialog first, so after an error the right panel stands empty.
        try {
            ShowItem(items);
        } catch (const std::exception& e) {
            MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
        }
    };
    LoadState();
    // Counts the panes instead of asking whether loading worked: a file that reads well but holds
    // no pane also ends with the desktop tree.
    if (m_browserHost->BrowserCount() == 0)
        AddDesktopPane();
}

void TTagFilesForm::LoadState() {
    try {
        TRef<XmlDocument> document = LoadXMLFile(StateFile(m_instance));
        m_browserHost->LoadBrowsers(document->DocumentElement());
    } catch (const std::exception&) {
        // A missing or broken state file starts with the desktop pane.
    }
}

void TTagFilesForm::AddDesktopPane() {
    for (const TRef<IFactoryClass>& factoryClass :
         m_instance->GetFactory()->GetClasses(IDirectoryTreeBrowserForm::IID)) {
        // Classes that cannot make a directory browser are skipped, and the first that can ends
        // the search, even when it returns no browser.
        if (auto* kind = dynamic_cast<IDirectoryBrowserClass*>(factoryClass.get())) {
            if (TBaseBrowserForm* browser = kind->CreateDirectoryBrowser(m_instance, DesktopFolder()))
                m_browserHost->AddBrowser(browser);
            return;
        }
    }
}

void TTagFilesForm::SaveState() {
    // Without a host there are no panes to save, and the state file stays as it is.
    if (!m_browserHost)
        return;
    // Worked out before the try block, so that the error message can name the file.
    const std::string file = StateFile(m_instance);
    // This runs in the destructor, where an escaping exception would terminate the program.
    try {
        TRef<XmlDocument> document = XmlDocument::Create();
        document->SetDocumentElement(m_browserHost->SaveBrowsers(document));
        WriteXMLFileReplacing(file, document, ofIndent, "utf-8");
    } catch (const std::exception& e) {
        // The tear-down goes on; the file written before, if any, stays whole.
        if (TRef<ILogger> logger = m_instance->GetLogger())
            logger->SystemLog(lcError, Format(_("Error writing %s: %s"), file, e.what()));
    }
}

void TTagFilesForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again, but the position and the error
    // report belong to the first one only. The destructor reads the same flag.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    LoadFormPosition(*m_instance, "TagMain", *this, false);
    // Once the window stands.
    QTimer::singleShot(0, this, [this] { AnnounceStartupErrors(); });
}

void TTagFilesForm::AnnounceStartupErrors() {
    TRef<ILogger> logger = m_instance->GetLogger();
    if (!logger)
        return;
    const int32_t errors = logger->GetEntries()->GetEntryCount(lcError);
    if (errors <= 0)
        return;
    MessageDlgEx(Format(_("%d error(s) occured during initialization."), errors), mtError, _("Error"),
                 {_("OK")}, 0, 0);
    // The viewer lives on the stack: exec returns once it is closed, and it is destroyed with this
    // function. FormCreate is called by hand before it, as exec shows the window. Being modal, the
    // viewer shows its close button.
    TSystemLogViewerForm viewer(nullptr, m_instance);
    viewer.FormCreate();
    viewer.exec();
}

TEditPlaylistItemForm* TTagFilesForm::ItemDialog() const {
    // Item dialogs open elsewhere do not count, nor does one that is released but still in the
    // list.
    for (TEditPlaylistItemForm* dialog : TEditPlaylistItemForm::OpenDialogs())
        if (dialog->parentWidget() == pnlRight && !dialog->IsReleased())
            return dialog;
    return nullptr;
}

void TTagFilesForm::ShowItem(const TRef<IPlaylist>& items) {
    // Done before the check, so a null or empty playlist clears the panel. Of a playlist with five
    // items only item 0 is shown.
    TagFreeItemDialogs();
    if (!items || items->GetCount() == 0)
        return;
    auto* dialog = new TEditPlaylistItemForm(nullptr, m_instance, items->GetItem(0), items->GetMetadata(0),
                                             TEditPlaylistItemForm::emExtraPFL, false, false);
    // The dialog starts without a parent, so nothing else would free it if a step fails before it
    // is embedded. Deleting it after that is fine too, as Qt then takes it out of its parent and
    // layout.
    try {
        dialog->FormCreate();
        dialog->EmbedIn(pnlRight);
        dialog->move(0, 0);
        pnlRight->layout()->addWidget(dialog);
        dialog->show();
    } catch (...) {
        delete dialog;
        throw;
    }
}

} // namespace kestrova
