/*
 * Shows a folder through a chain of file system model, proxy and tree view, and fills in durations
 * as they become known. When the view asks for a duration cell, the pane answers from its cache or
 * sends the path to the worker and leaves the cell empty; the answer comes back as a queued call,
 * enters the cache and makes the cell repaint. FormCreate needs the worker and name filters ready
 * before the first model is built. Refresh drops what is cached and builds a new model pair.
 * Lookups by path first check that the view holds the proxy, since an unusable folder puts an
 * empty model there.
 */
#include "window/browsers/directory_browser.h"

#include "core/default_directory.h"
#include "core/strings_adapter.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "playout/existing_file_item.h"
#include "window/browsers/file_duration_worker.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <utility>

namespace kestrova {

namespace {

constexpr int kDirectoryDurationWidth = 54;
constexpr int kDirectoryHeaderHeight = 17;

} // namespace

// The file system model as the pane shows it: the name, and in the list pane the duration.
class TDirectoryBrowserModel : public QIdentityProxyModel {
public:
    TDirectoryBrowserModel(TBaseDirectoryBrowserForm& form, bool withDuration)
        : QIdentityProxyModel(&form), m_form(form), m_withDuration(withDuration) {}

    // QFileSystemModel has four columns; they are cut to the name, plus one more in the list pane.
    // A parent without columns in the source keeps 0.
    int columnCount(const QModelIndex& parent) const override {
        return sourceModel() && sourceModel()->columnCount(mapToSource(parent)) > 0
                   ? (m_withDuration ? 2 : 1)
                   : 0;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Column 1 is the file size in the source, so no role of it may fall through to the base.
        // The duration is looked up by the row's name cell, hence the sibling at column 0.
        if (index.column() == 1) {
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (role == Qt::DisplayRole)
                return m_form.DurationCell(mapToSource(index).siblingAtColumn(0));
            return {};
        }
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section == 1) {
            if (role == Qt::DisplayRole)
                return ToQString(_("Duration"));
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    TBaseDirectoryBrowserForm& m_form;
    bool m_withDuration;
};

TBaseDirectoryBrowserForm::TBaseDirectoryBrowserForm(QWidget* owner, const std::string& caption,
                                                     const TInstanceRef& instance)
    : TBaseVTBrowserForm(owner, caption, instance) {
    // The folder is still empty here. It is passed by address, so a value given later through
    // SetDirectory can be found there.
    SetTargetAttribute("Directory", &m_directory);
}

TBaseDirectoryBrowserForm::~TBaseDirectoryBrowserForm() {
    // Joined first: no answer may be posted to a pane being torn down.
    m_worker.reset();
    // The view asks the model for cells while the widgets go (hiding them lays rows out): the
    // model must not outlive the cache it reads.
    if (Tree())
        Tree()->setModel(nullptr);
    // The proxy goes before the model it reads. The exchange clears each member before its delete
    // runs, so a check of m_proxy made meanwhile sees null.
    delete std::exchange(m_proxy, nullptr);
    delete std::exchange(m_model, nullptr);
}

void TBaseDirectoryBrowserForm::FormCreate() {
    TRef<IStrings> extensions = Instance()->GetSupportedFileExtensions();
    // An extension ".mp3" becomes the filter "*.mp3".
    for (int32_t i = 0; i < extensions->GetCount(); ++i)
        m_nameFilters.append(QStringLiteral("*") + ToQString(extensions->GetItem(i)));
    m_worker = std::make_unique<TFileDurationWorker>(
        Instance(), [this](const std::string& path, int64_t seconds) {
            // The queued call carries copies of the path and seconds to the pane's own thread, so
            // the cache needs no lock. Qt discards calls still pending when the pane is destroyed.
            QMetaObject::invokeMethod(
                this, [this, path, seconds] { DurationDone(path, seconds); },
                Qt::QueuedConnection);
        });
    // The base creates the view, which BuildModel needs, so the model comes last.
    TBaseVTBrowserForm::FormCreate();
    BuildModel();
}

QTreeView* TBaseDirectoryBrowserForm::CreateTree(QWidget* parent) {
    auto* tree = new QTreeView(parent);
    tree->setObjectName(QStringLiteral("tvShell"));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setAutoScroll(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setFixedHeight(kDirectoryHeaderHeight);
    tree->header()->setStretchLastSection(false);
    if (ListsFilesOnly()) {
        tree->setRootIsDecorated(false);
        tree->setIndentation(0);
    }
    // Has as many columns as the proxy, so that the header calls for section 1 in BuildModel find
    // a section even when no folder can be shown.
    m_emptyModel = new QStandardItemModel(0, ListsFilesOnly() ? 2 : 1, this);
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // An index of the empty model must not reach mapToSource. Folders are left to the view,
        // which expands them on a double click.
        if (index.isValid() && m_proxy && index.model() == m_proxy &&
            !m_model->isDir(m_proxy->mapToSource(index)))
            InsertItems();
    });
    if (Instance()->GetFeatures().Contains(kfDirectoryContextMenu)) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { ShowContextMenu(at); });
    } else {
        // Keeps the right click in the view; it is not passed on to a parent's menu.
        tree->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    return tree;
}

// Puts a fresh model pair into the view and deletes the old one only afterwards, so the view never
// points at a deleted model. Selection and expanded folders do not carry over to the new pair.
void TBaseDirectoryBrowserForm::BuildModel() {
    QTreeView* tree = Tree();
    QFileSystemModel* oldModel = m_model;
    QIdentityProxyModel* oldProxy = m_proxy;
    m_model = new QFileSystemModel(this);
    // Options and filters are set before setRootPath, which starts the loading.
    m_model->setOption(QFileSystemModel::DontWatchForChanges,
                       !BrowserOptions().Contains(boDirectoryAutoUpdate));
    m_model->setReadOnly(true);
    // AllDirs exempts folders from the name filters; with plain Dirs the tree would lose each
    // folder whose name matches no extension.
    m_model->setFilter(ListsFilesOnly() ? QDir::Files | QDir::NoDotAndDotDot
                                        : QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model->setNameFilters(m_nameFilters);
    // False hides the files that do not match; true would show them greyed out.
    m_model->setNameFilterDisables(false);
    m_proxy = new TDirectoryBrowserModel(*this, ListsFilesOnly());
    m_proxy->setSourceModel(m_model);
    const QString root = ToQString(m_directory);
    // An empty path would make the model list the file system's root, so it is caught here
    // together with a missing folder.
    if (!m_directory.empty() && QFileInfo(root).isDir()) {
        const QModelIndex rootIndex = m_model->setRootPath(root);
        tree->setModel(m_proxy);
        tree->setRootIndex(m_proxy->mapFromSource(rootIndex));
    } else {
        tree->setModel(m_emptyModel);
    }
    QHeaderView* header = tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    if (ListsFilesOnly()) {
        header->setSectionResizeMode(1, QHeaderView::Fixed);
        header->resizeSection(1, kDirectoryDurationWidth);
        tree->setColumnHidden(1, !BrowserOptions().Contains(boFileDuration));
    }
    delete oldProxy;
    delete oldModel;
}

// False without a current row, on a folder and while the empty model is in the view.
bool TBaseDirectoryBrowserForm::InsertsOnEnter() {
    const QModelIndex current = Tree()->currentIndex();
    return current.isValid() && m_proxy && current.model() == m_proxy &&
           !m_model->isDir(m_proxy->mapToSource(current));
}

std::string TBaseDirectoryBrowserForm::GetCaption() {
    return CustomCaption().empty() ? m_directory : CustomCaption();
}

TRef<IPlaylist> TBaseDirectoryBrowserForm::GetItems() {
    TRef<IStrings> files = TStringsAdapter::Create();
    for (const std::string& path : SelectedPaths())
        files->Add(path);
    TRef<IPlaylist> playlist;
    if (files->GetCount() > 0)
        FilesToPlaylist(Instance(), files, kAllFileImportTasks, playlist);
    // With nothing selected, or when the import leaves no playlist, the base decides what is
    // handed over.
    return playlist ? playlist : TBaseVTBrowserForm::GetItems();
}

void TBaseDirectoryBrowserForm::Refresh() {
    m_worker->Clear();
    m_durations.clear();
    // Needed as well as clearing the cache: DurationCell does not request a path again while its
    // noted time is unchanged, so an unchanged file would stay without a duration. An answer still
    // on its way is dropped unless its path has been asked for again.
    m_asked.clear();
    BuildModel();
}

QModelIndex TBaseDirectoryBrowserForm::IndexOfPath(const std::string& path) {
    if (!m_proxy || Tree()->model() != m_proxy)
        return {};
    const QModelIndex source = m_model->index(ToQString(path));
    return source.isValid() ? m_proxy->mapFromSource(source) : QModelIndex();
}

std::vector<std::string> TBaseDirectoryBrowserForm::ShownPaths() {
    std::vector<std::string> paths;
    if (!m_proxy || Tree()->model() != m_proxy)
        return paths;
    // Depth first: a folder's path comes before those of its children, and collapsed folders are
    // not entered. The model loads in the background, so soon after BuildModel the result can be
    // empty or partial.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
            const QModelIndex index = m_proxy->index(row, 0, parent);
            paths.push_back(FromQString(m_model->filePath(m_proxy->mapToSource(index))));
            if (Tree()->isExpanded(index))
                walk(index);
        }
    };
    walk(Tree()->rootIndex());
    return paths;
}

std::vector<std::string> TBaseDirectoryBrowserForm::SelectedPaths() {
    std::vector<std::string> paths;
    if (!m_proxy || Tree()->model() != m_proxy || !Tree()->selectionModel())
        return paths;
    // One entry per row, in the selection model's order rather than sorted by row. In the tree
    // pane folders can be among them.
    for (const QModelIndex& index : Tree()->selectionModel()->selectedRows(0))
        paths.push_back(FromQString(m_model->filePath(m_proxy->mapToSource(index))));
    return paths;
}

bool TBaseDirectoryBrowserForm::SelectPath(const std::string& path, bool addToSelection) {
    const QModelIndex index = IndexOfPath(path);
    if (!index.isValid())
        return false;
    auto flags = QItemSelectionModel::Rows |
                 (addToSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    Tree()->selectionModel()->setCurrentIndex(index, flags);
    return true;
}

std::string TBaseDirectoryBrowserForm::DurationText(const std::string& path) {
    const QModelIndex index = IndexOfPath(path);
    if (!index.isValid())
        return {};
    // Reads through the proxy as the view does, so asking for an unknown duration also requests it
    // from the worker.
    return FromQString(m_proxy->data(index.siblingAtColumn(1), Qt::DisplayRole).toString());
}

int64_t TBaseDirectoryBrowserForm::FileItemsMade() const {
    return m_worker ? m_worker->ItemsMade() : 0;
}

bool TBaseDirectoryBrowserForm::DurationsIdle() { return !m_worker || m_worker->Idle(); }

// The file's modification time is not compared, so the value may belong to an earlier state of the
// file.
int64_t TBaseDirectoryBrowserForm::CachedSeconds(const std::string& path) {
    auto found = m_durations.find(path);
    return found == m_durations.end() ? -2 : found->second.Seconds;
}

QString TBaseDirectoryBrowserForm::DurationCell(const QModelIndex& sourceIndex) {
    if (!m_worker || !sourceIndex.isValid() || m_model->isDir(sourceIndex) ||
        !BrowserOptions().Contains(boFileDuration))
        return {};
    const std::string path = FromQString(m_model->filePath(sourceIndex));
    const QDateTime modified = m_model->lastModified(sourceIndex);
    auto cached = m_durations.find(path);
    // Valid only for the same modification time. If a file cached at 10:00 is saved at 10:05, the
    // cell turns empty and one request goes out; m_asked then holds 10:05, so further repaints add
    // no second request while the answer is awaited.
    if (cached != m_durations.end() && cached->second.Modified == modified)
        return ToQString(FormatFileDuration(cached->second.Seconds));
    auto asked = m_asked.find(path);
    if (asked == m_asked.end() || asked->second != modified) {
        m_asked[path] = modified;
        m_worker->Request(path);
    }
    return {};
}

void TBaseDirectoryBrowserForm::DurationDone(const std::string& path, int64_t seconds) {
    auto asked = m_asked.find(path);
    if (asked == m_asked.end())
        return; // asked before a Refresh
    // Stored with the time noted at the latest request, not the time now. If the file has changed
    // since, the times differ and the next DurationCell asks again.
    m_durations[path] = {asked->second, seconds};
    const QModelIndex index = IndexOfPath(path);
    if (index.isValid()) {
        const QModelIndex cell = index.siblingAtColumn(1);
        // Makes the view read this cell again, now from the cache.
        Q_EMIT m_proxy->dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void TBaseDirectoryBrowserForm::ShowContextMenu(const QPoint& at) {
    const QModelIndex index = Tree()->indexAt(at);
    if (!index.isValid() || !m_proxy || index.model() != m_proxy)
        return;
    // A click on a selected row keeps the whole selection: with three rows selected, "Copy" takes
    // all three. A click on another row selects that row alone.
    if (!Tree()->selectionModel()->isRowSelected(index.row(), index.parent()))
        Tree()->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::vector<std::string> paths = SelectedPaths();
    // popup returns at once, so the menu must outlive this call; it is kept until the next one
    // replaces it. The actions hold copies of the paths, because the selection may change before
    // one is chosen.
    delete m_contextMenu;
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("mnuShell"));
    const QString first = ToQString(paths.empty() ? std::string() : paths.front());
    QAction* open = m_contextMenu->addAction(ToQString(_("Open")), this, [first] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(first));
    });
    m_contextMenu->setDefaultAction(open);
    m_contextMenu->addAction(ToQString(_("Open Containing Folder")), this, [first] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(first).absolutePath()));
    });
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(ToQString(_("Copy")), this, [paths] {
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(ToQString(path)));
        auto* data = new QMimeData();
        data->setUrls(urls);
        // The clipboard takes ownership of data.
        QApplication::clipboard()->setMimeData(data);
    });
    m_contextMenu->popup(Tree()->viewport()->mapToGlobal(at));
}

std::string TBaseDirectoryBrowserForm::AskFolder(QWidget* owner, const TInstanceRef& instance) {
    IConfiguration& config = *instance->GetConfig();
    QFileDialog dialog(owner, ToQString(_("Add Folder")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    const std::string folder = GetDefaultDirectory(config, ddAddDirectoryBrowser, "");
    if (!folder.empty())
        dialog.setDirectory(ToQString(folder));
    // An empty result means cancelled to AskFolderPane. The remembered folder changes only after
    // an accepted choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const std::string chosen = FromQString(dialog.selectedFiles().first());
    SetDefaultDirectory(config, ddAddDirectoryBrowser, chosen);
    return chosen;
}

// Builds on GetCaption, so a custom caption wins over the folder: "/music" gives "/music (Tree)",
// a pane named "Jingles" gives "Jingles (Tree)" when untranslated.
std::string TDirectoryTreeBrowserForm::GetDisplayCaption() {
    return Format(_("%s (Tree)"), GetCaption());
}

} // namespace kestrova
