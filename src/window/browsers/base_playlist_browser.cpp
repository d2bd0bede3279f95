/*
 * Shows playlists in a read-only tree and hands copies of the selected entries to the host. The
 * constructors of the derived panes choose the playlist, FormCreate then builds the tree around it
 * through CreateTree, and the derived FormCreate finishes the columns. The recycle bin pane works
 * on the instance's own list, while the file pane owns a list and refills it in Refresh. A double
 * click goes through InsertItems, which calls GetItems for the clone.
 */
#include "window/browsers/base_playlist_browser.h"

#include "core/contracts/logger.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/default_directory.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "gui/views/text_playlist_tree_view.h"
#include "playlist/playlist_import_filter.h"

#include <QFileDialog>

#include <filesystem>

namespace kestrova {

// --- TBasePlaylistBrowserForm ---------------------------------------------------------------------

QTreeView* TBasePlaylistBrowserForm::CreateTree(QWidget* parent) {
    // The view is given the list that m_playlist holds at this moment, so the pointer must be set
    // before FormCreate gets here. Later changes have to go into that same list, not into a new
    // one put in its place.
    m_view = new TTextPlaylistTreeView(parent, Instance(), m_playlist);
    // Dragging out and sort glyphs; nothing is dropped into a pane.
    m_view->SetOptions(TTextPlaylistTreeView::kOptionDrag | TTextPlaylistTreeView::kOptionSortGlyphs);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->SetReadOnly(true);
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            InsertItems();
    });
    return m_view;
}

TRef<IPlaylist> TBasePlaylistBrowserForm::GetItems() {
    TRef<IBaseList> selection;
    m_view->GetSelection(selection);
    // The cast gives null both for a missing selection and for a list that can't be cloned; either
    // way the inherited answer is used.
    auto* list = dynamic_cast<IPersistentList*>(selection.get());
    if (!list)
        return TBaseVTBrowserForm::GetItems();
    TRef<IPersistentList> clone = list->Clone(true);
    // Null if the clone is not a playlist, which InsertItems checks before it counts the items.
    return TRef<IPlaylist>(dynamic_cast<IPlaylist*>(clone.get()));
}

// --- TRecycleBinBrowserForm -----------------------------------------------------------------------

TRecycleBinBrowserForm::TRecycleBinBrowserForm(QWidget* owner, const std::string& caption,
                                               const TInstanceRef& instance)
    : TBasePlaylistBrowserForm(owner, caption, instance) {
    // Another reference to the instance's bin, not a copy of it.
    m_playlist = TRef<IPlaylist>(instance->GetRecycleBin().get());
}

void TRecycleBinBrowserForm::FormCreate() {
    TBasePlaylistBrowserForm::FormCreate();
    View()->SetVisibleColumns((1 << TTextPlaylistTreeView::colTime) |
                              (1 << TTextPlaylistTreeView::colTitle));
    // The callback keeps its own reference to the list, so it depends neither on the pane nor on
    // m_playlist.
    TRef<IPlaylist> bin = m_playlist;
    View()->SetOnGetStartTime([bin](const TRef<IPlaylistItem>& item, TDateTime& time) {
        // A list gives every entry metadata: one that never started has no start time to show,
        // and "-" says so for good where "?" would promise one.
        TRef<IPlaylistItemMetadata> metadata = bin ? bin->GetMetadataOfItem(item) : nullptr;
        const TDateTime started = metadata ? metadata->GetStartTime(sttStarted) : TDateTime(-2);
        // Any negative start time, such as -1, becomes -2, as does an item without metadata;
        // values from 0 up pass unchanged.
        time = started.Value >= 0 ? started : TDateTime(-2);
    });
}

// --- TPlaylistFileBrowserForm ---------------------------------------------------------------------

TPlaylistFileBrowserForm::TPlaylistFileBrowserForm(QWidget* owner, const std::string& caption,
                                                   const TInstanceRef& instance)
    : TBasePlaylistBrowserForm(owner, caption, instance) {
    m_playlist = instance->GetFactory()->CreatePlaylist();
    // Ties the file name to the pane's XML element, so that ReadFromXML fills it before FormCreate
    // loads the file.
    SetTargetAttribute("Filename", &m_filename);
}

TBaseBrowserForm* TPlaylistFileBrowserForm::AskNewBrowser(QWidget* owner,
                                                          const TInstanceRef& instance) {
    IConfiguration& config = *instance->GetConfig();
    QFileDialog dialog(owner, ToQString(_("Add Playlist")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(GetPlaylistImportFilterText(instance)));
    const std::string folder = GetDefaultDirectory(config, ddAddPlaylistBrowser, "");
    if (!folder.empty())
        dialog.setDirectory(ToQString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return nullptr;
    const std::string file = FromQString(dialog.selectedFiles().first());
    // Remembered only after a file was accepted, so cancelling keeps the earlier folder. For
    // "/music/a.m3u" the stored folder is "/music".
    SetDefaultDirectory(config, ddAddPlaylistBrowser,
                        std::filesystem::path(file).parent_path().string());
    return CreateForFile(owner, file, "", instance);
}

TPlaylistFileBrowserForm* TPlaylistFileBrowserForm::CreateForFile(QWidget* owner,
                                                                  const std::string& fileName,
                                                                  const std::string& caption,
                                                                  const TInstanceRef& instance) {
    // The name is set in the prepare step because FormCreate does the loading; set any later,
    // Refresh would find it empty and return without reading.
    return MakeBrowser<TPlaylistFileBrowserForm>(
        owner, caption, instance,
        [&](TPlaylistFileBrowserForm& form) { form.SetFilename(fileName); });
}

void TPlaylistFileBrowserForm::FormCreate() {
    TBasePlaylistBrowserForm::FormCreate();
    View()->SetVisibleColumns(
        (1 << TTextPlaylistTreeView::colNumber) | (1 << TTextPlaylistTreeView::colTitle) |
        (1 << TTextPlaylistTreeView::colArtist) | (1 << TTextPlaylistTreeView::colDuration));
    // A file that can't be read must not keep the pane from being created. Refresh has already
    // emptied the list when its exception arrives here.
    try {
        Refresh();
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, e.what());
    }
}

void TPlaylistFileBrowserForm::Refresh() {
    if (m_filename.empty())
        return;
    // Loading goes into a separate list, so a file that breaks off halfway never leaves part of
    // its entries in the pane.
    TRef<IPlaylist> loaded = Instance()->GetFactory()->CreateTemporaryPlaylist();
    try {
        loaded->LoadFromFileEx(m_filename, nullptr, nullptr);
    } catch (...) {
        m_playlist->Clear();
        throw;
    }
    // Fills the existing list instead of replacing the pointer, since the view was created with
    // that object.
    m_playlist->Assign(TRef<IBaseList>(loaded.get()));
}

} // namespace kestrova
