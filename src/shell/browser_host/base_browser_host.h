#pragma once
// TBaseBrowserHostForm: the area of the playout window that holds the browser panes. It builds
// the Add menu from the kinds registered under the browser category (a TDummyObject gives a
// separator) and the configured hot folders, adds, renames, refreshes and closes panes, passes
// the panes' items on through OnInsertItems, carries out the "BROWSER" remote command, and keeps
// its panes in the desktop file as a desktop plug-in of the engine (the element "Browsers").
// How the panes are shown is the subclass's: tabs (TOldBrowserHostForm) or a navigation pane
// (TNewBrowserHostForm). It is no instance form; it is not reference counted (its owner frees
// it and takes it out of the engine's plug-ins first). GUI thread.

#include "core/contracts/engine.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist.h"
#include "gui/options/option_enums.h"
#include "window/browsers/base_browser.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace kestrova {

class TVCLMessageQueue;

class TBaseBrowserHostForm : public QWidget, public IEngineDesktopPlugin {
public:
    using TInsertItems = std::function<void(TBaseBrowserHostForm& sender,
                                            const TRef<IPlaylist>& items, uint8_t mode)>;

    TBaseBrowserHostForm(QWidget* owner, const TInstanceRef& instance);
    // The queue stops listening first, then every pane is freed.
    ~TBaseBrowserHostForm() override;

    // The creation steps (after construction, so the look's overrides run): options, kinds, the
    // Add menu with the hot folders, the toolbar's keys, listening to the remote controller.
    virtual void FormCreate();

    // IInterface: the host is owned by its window, never by references.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // IEngineDesktopPlugin.
    void LoadDesktopContents(const XmlNode& iXML) override;
    void SaveDesktopContents(const TRef<XmlDocument>& iDocument, const XmlNode& iParentNode,
                             bool iAsTemplate) override;
    void ClearDesktopContents() override;

    // Closes every pane, then makes one per child element of a registered kind; then the
    // "ActivePage" when it names a pane.
    void LoadBrowsers(const XmlElement& node);
    // The "Browsers" element of the panes in order.
    XmlElement SaveBrowsers(const TRef<XmlDocument>& document);
    // A recycle bin pane unless one is there.
    void EnsureRecycleBin();

    virtual void ExecuteHostNavigation(uint8_t command, const std::string& argument);
    virtual void UpdatePageCaption(int index) {}
    void CloseAllBrowsers();
    virtual int GetActivePageIndex() = 0;
    virtual void SetActivePageIndex(int index) = 0;
    // Takes the pane over and relays its items.
    virtual void AddBrowser(TBaseBrowserForm* browser);
    // Frees the pane.
    virtual void RemoveBrowser(int index);

    int BrowserCount() const { return static_cast<int>(m_browsers.size()); }
    TBaseBrowserForm* Browser(int index) const { return m_browsers.at(index); }
    TBaseBrowserForm* ActiveBrowser();

    // The toolbar's and menus' handlers.
    void tbAddClick();
    void tbCloseClick();
    void tbRefreshClick();
    void miRenameClick();
    // A hot folder entry: "+" and a folder make a tree pane, a folder alone a list pane. Raises
    // "No directory browser class found." when no such kind is registered.
    void HotFolderClick(const std::string& value);
    // A remote command text ("BROWSER NEXT" ...).
    void ExecuteCommand(const std::string& command);

    const TInstanceRef& Instance() const { return m_instance; }
    TBrowserOptions BrowserOptions() const { return m_browserOptions; }
    const TRef<IBrowserClass>& DefaultClass() const { return m_defaultClass; }
    const std::vector<std::string>& HotFolders() const { return m_hotFolders; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QMenu* AddMenu() const { return m_addMenu; }
    QMenu* HeaderMenu() const { return m_headerMenu; }
    QAction* RefreshAction() const { return m_refreshAction; }
    QAction* AddAction() const { return m_addAction; }
    QAction* CloseAction() const { return m_closeAction; }
    TVCLMessageQueue* MessageQueue() const { return m_queue; }

    TInsertItems OnInsertItems;

protected:
    void showEvent(QShowEvent* event) override;
    // The shown text of a caption: "&" doubled, so it is no accelerator.
    static QString DisplayText(const std::string& caption);

    QWidget* pnlMain = nullptr;

private:
    void BuildAddMenu();
    void ApplyToolBarKeys();
    void HandleMessage(const TMessageRef& message);
    // Runs a handler; an error is shown to the operator.
    void Guarded(const std::function<void()>& handler);

    TInstanceRef m_instance;
    TVCLMessageQueue* m_queue = nullptr;
    TBrowserOptions m_browserOptions;
    std::vector<std::string> m_hotFolders;
    std::vector<TRef<IFactoryClass>> m_browserClasses;
    TRef<IBrowserClass> m_defaultClass;
    std::vector<TBaseBrowserForm*> m_browsers;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_addMenu = nullptr;
    QMenu* m_headerMenu = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_addAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_renameAction = nullptr;
    bool m_toolBarList = false;
    bool m_toolBarCaptions = true;
    bool m_toolBarAutoSize = false;
    bool m_firstShow = true;
};

} // namespace kestrova
