#pragma once
// The folder panes over the file system model: TDirectoryBrowserForm lists the supported files
// of one folder with their durations, TDirectoryTreeBrowserForm shows the folders and supported
// files below a root as a tree. Names are filtered by the instance's supported extensions
// without regard to case; links to folders are followed; the folder is watched only with
// boDirectoryAutoUpdate. Durations are made on the pane's worker thread and cached per path
// with the file's modification time (a file without a duration too, until Refresh or a change
// of the file). With the feature kfDirectoryContextMenu a menu offers "Open" (the desktop's
// default application), "Open Containing Folder" and "Copy" (the files' URLs). GUI thread.

#include "window/browsers/base_vt_browser.h"

#include <QDateTime>

#include <map>
#include <memory>

class QFileSystemModel;
class QIdentityProxyModel;
class QMenu;
class QStandardItemModel;

namespace kestrova {

class TFileDurationWorker;

class TBaseDirectoryBrowserForm : public TBaseVTBrowserForm {
    KESTROVA_FORM(TBaseDirectoryBrowserForm)
public:
    TBaseDirectoryBrowserForm(QWidget* owner, const std::string& caption,
                              const TInstanceRef& instance);
    ~TBaseDirectoryBrowserForm() override;

    static uint8_t GetImageIndex() { return biFolder; }
    static constexpr bool kAsksForTarget = true;

    const std::string& Directory() const { return m_directory; }
    void SetDirectory(const std::string& value) { m_directory = value; }

    void FormCreate() override;
    std::string GetCaption() override;
    TRef<IPlaylist> GetItems() override;
    // Forgets the durations and reads the folder again.
    void Refresh() override;

    // The paths the view shows now, in row order (the tree pane's expanded levels included).
    std::vector<std::string> ShownPaths();
    // The selected files' paths.
    std::vector<std::string> SelectedPaths();
    // The duration column's text of a shown path (empty while unknown).
    std::string DurationText(const std::string& path);
    // Selects the row of path (and makes it current); false when it is not shown.
    bool SelectPath(const std::string& path, bool addToSelection = false);
    QModelIndex IndexOfPath(const std::string& path);
    int64_t FileItemsMade() const;
    // True when no duration waits to be made.
    bool DurationsIdle();
    QMenu* ContextMenu() const { return m_contextMenu; }
    QFileSystemModel* FileModel() const { return m_model; }
    // The whole seconds of a path as cached (-1 none could be read, -2 not known).
    int64_t CachedSeconds(const std::string& path);

    // The asking of the Add menu: a folder dialog titled "Add Folder".
    static std::string AskFolder(QWidget* owner, const TInstanceRef& instance);
    // A pane of kind T on the folder the operator chose; null when cancelled.
    template <class T> static TBaseBrowserForm* AskFolderPane(QWidget* owner, const TInstanceRef& instance) {
        const std::string folder = AskFolder(owner, instance);
        if (folder.empty())
            return nullptr;
        return MakeBrowser<T>(owner, "", instance, [&](T& form) { form.SetDirectory(folder); });
    }

protected:
    QTreeView* CreateTree(QWidget* parent) override;
    bool InsertsOnEnter() override;
    // The list pane: the folder's files only, with the "Duration" column.
    virtual bool ListsFilesOnly() const = 0;

private:
    friend class TDirectoryBrowserModel;
    struct TCachedDuration {
        QDateTime Modified;
        int64_t Seconds = -1;
    };
    void BuildModel();
    void ShowContextMenu(const QPoint& at);
    void DurationDone(const std::string& path, int64_t seconds);
    // The text of the cell, asking the worker when nothing valid is cached.
    QString DurationCell(const QModelIndex& sourceIndex);

    std::string m_directory;
    QFileSystemModel* m_model = nullptr;
    QIdentityProxyModel* m_proxy = nullptr;
    QStandardItemModel* m_emptyModel = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::map<std::string, TCachedDuration> m_durations;
    std::map<std::string, QDateTime> m_asked;
    std::unique_ptr<TFileDurationWorker> m_worker;
    QStringList m_nameFilters;
};

class TDirectoryBrowserForm : public TBaseDirectoryBrowserForm, public IDirectoryBrowserForm {
    KESTROVA_FORM(TDirectoryBrowserForm)
public:
    using TBaseDirectoryBrowserForm::TBaseDirectoryBrowserForm;
    static std::string GetClassID() { return "DirectoryBrowser"; }
    static std::string GetClassDescription() { return _("Folder"); }
    static TBaseBrowserForm* AskNewBrowser(QWidget* owner, const TInstanceRef& instance) {
        return AskFolderPane<TDirectoryBrowserForm>(owner, instance);
    }

protected:
    bool ListsFilesOnly() const override { return true; }
};

class TDirectoryTreeBrowserForm : public TBaseDirectoryBrowserForm,
                                  public IDirectoryTreeBrowserForm {
    KESTROVA_FORM(TDirectoryTreeBrowserForm)
public:
    using TBaseDirectoryBrowserForm::TBaseDirectoryBrowserForm;
    static std::string GetClassID() { return "DirectoryTreeBrowser"; }
    static std::string GetClassDescription() { return _("Folder Tree"); }
    static TBaseBrowserForm* AskNewBrowser(QWidget* owner, const TInstanceRef& instance) {
        return AskFolderPane<TDirectoryTreeBrowserForm>(owner, instance);
    }

    // "<caption> (Tree)".
    std::string GetDisplayCaption() override;

protected:
    bool ListsFilesOnly() const override { return false; }
};

} // namespace kestrova
