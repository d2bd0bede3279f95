#pragma once
// TMainForm: the operator's screen of the playout-type modes. It owns the playback engine of the
// process and builds the screen from it: one playlist window per playout playlist, one player
// panel per player, the progress strip, the configured tool windows, the toolbar with its menus,
// the status bar with the last log line and the clock, and the tray icon. It opens and saves
// desktops and playlists, runs the actions menu, asks before closing, and shuts the instance's
// playout down when it is destroyed. Where the parts go is left to a subclass (TAutoMainForm).
//
// Parts that come with later work stay hidden until then: the properties
// dialog, the event editor, the control panel, the mix editor, the database windows, voice
// tracking and scripts. GUI thread only.

#include "core/contracts/action.h"
#include "core/contracts/instance_data.h"
#include "core/base_message.h"
#include "core/instance_enums.h"
#include "gui/options/option_enums.h"
#include "playout/playback_engine.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;

namespace kestrova {

class TBaseBrowserHostForm;
class TBaseToolWindowForm;
class TCartWallForm;
class TLiquidCartwallForm;
class TOrdinaryPlayerForm;
class TPlaybackForm;
class TPlaybackTreeView;
class TProgressPanel;
class TSingleInstanceGuard;
class TSystemLogViewerForm;
class TToolWindowList;
class TVCLMessageQueue;

// The program's arguments as the main window reads them ("-o <desktop>"). Empty: the running
// application's own arguments.
void SetMainFormArguments(std::vector<std::string> arguments);
// The file after "-o", or empty.
std::string DesktopFileFromArguments(const std::vector<std::string>& arguments);

class TMainForm : public QMainWindow {
public:
    // The instance comes from the GUI instance reference of the playout-type modes.
    TMainForm();
    ~TMainForm() override;

    // The creation steps; a subclass builds its panels first, then calls this.
    virtual void FormCreate();

    // Closes without the questions (playing players, desktop, password), as a session that ends
    // the program asks for; destruction then runs in order as after any close.
    void CloseWithoutQuestions();

    // The questions of closing; true when the window may close.
    virtual bool FormCloseQuery();
    // True when the desktop may be left: not modified, saved, or the answer was No.
    bool QuerySaveDesktop();
    void UpdateCaption();
    void UpdateEditActions();
    void OpenDesktopFile(const std::string& fileName);
    // The focused playlist view: the view of the first playlist window whose view has the focus.
    TPlaybackTreeView* GetFocusedPlaylistView();

    // Items handed over by a browser pane: mode 0 lets the keys decide, 1 at the next index, 2
    // at the focused insert position of playlist 1's view (else appended).
    void BrowserRequest(const TRef<IPlaylist>& items, int mode, Qt::KeyboardModifiers keys);

    // The actions of the toolbar and its menus.
    void tbNewClick();
    void tbOpenClick();
    void tbSaveClick();
    void acOpenDesktopExecute();
    // False when the save failed or was cancelled.
    bool acSaveDesktopExecute();
    bool acSaveAsExecute();
    void acSaveDesktopDefaultExecute();
    void acDeleteItemExecute();
    void acInsertFilesExecute();
    void acInsertPlaylistExecute();
    void acCartWallExecute();
    // With one playlist the event scheduler of its event list, modal; with more the toolbar
    // button's menu "Playlist %d" chooses the playlist.
    void acEventsExecute();
    void OpenEventScheduler(int playlist);
    void acAboutExecute();
    // Writes a report and logs it; with showDialog also tells the operator where it went.
    void acBugReportExecute(bool showDialog = true);
    // "TEMP": only with the free-layout cart wall module. The first time, the item loaded on
    // the cart wall's first pad becomes a tile of the first page (made when there is none) and
    // the free-layout cart wall window is made; every time, the window is shown or hidden.
    void ExecuteTemp();
    void OpenPlaylist(int playlist);
    void SavePlaylist(int playlist);
    // A double click on the status bar: on the first panel it toggles the system log viewer,
    // elsewhere it opens the time adjustment dialog modally.
    void sbStatusDblClick(bool onFirstPanel);
    void tiClockTimer();

    // What the window shows, for hosts and tests.
    const TInstanceRef& Instance() const { return m_instance; }
    TPlaybackEngine& Engine() { return *m_engine; }
    int PlaylistCount() const { return static_cast<int>(m_playlistWindows.size()); }
    TPlaybackForm* PlaylistWindow(int index) const { return m_playlistWindows.at(index); }
    TOrdinaryPlayerForm* PlayerPanel(int playlist, int player) const {
        return m_playerPanels.at(playlist).at(player);
    }
    const std::vector<std::vector<TOrdinaryPlayerForm*>>& PlayerPanels() const {
        return m_playerPanels;
    }
    int TotalPlayerCount() const { return m_totalPlayers; }
    TCartWallForm* CartWall() const { return m_cartWall; }
    TLiquidCartwallForm* LiquidCartwall() const { return m_liquidCartwall; }
    bool CartWallOwnWindow() const { return m_cartWallOwnWindow; }
    TCartwallEmbeddedOptions CartWallEmbeddedOptions() const { return m_cartWallEmbeddedOptions; }
    bool CartWallShowing() const;
    TProgressPanel* ProgressPanel() const { return m_progressPanel; }
    TBaseBrowserHostForm* BrowserHost() const { return m_browserHost; }
    TSystemLogViewerForm* LogViewer() const { return m_logViewer; }
    TToolWindowList& ToolWindows() { return *m_toolWindows; }
    TMainFormOptions Options() const { return m_options; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QMenu* OpenMenu() const { return m_openMenu; }
    QMenu* SaveMenu() const { return m_saveMenu; }
    QMenu* ActionsMenu() const { return m_actionsMenu; }
    QMenu* EventsMenu() const { return m_eventsMenu; }
    QMenu* InsertMenu() const { return m_insertMenu; }
    QLabel* StatusPanel(int index) const { return index == 0 ? m_statusText : m_statusClock; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QAction* Action(const char* name) const;
    bool FirstShowDone() const { return m_firstShowDone; }
    bool ClosingWithoutQuestions() const { return m_closeWithoutQuestions; }

protected:
    // Where the parts go, called only while the window is created.
    virtual void PlacePlaylistWindow(int playlist) = 0;
    virtual void PlacePlayerPanel(int playlist, int player) = 0;
    virtual void PlaceCartWall() = 0;
    virtual void PlaceProgressPanel() = 0;
    virtual void PlaceBrowserHost() = 0;
    virtual void PlaceToolWindow(TBaseToolWindowForm& form) = 0;

    // The first show's steps, once; later shows only resize.
    virtual void FormShow();
    virtual void FormResize();

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void HandleMessage(const TMessageRef& message);

    TProgressPanel* m_progressPanel = nullptr;
    TBaseBrowserHostForm* m_browserHost = nullptr;
    TCartWallForm* m_cartWall = nullptr;
    bool m_cartWallOwnWindow = false;
    TCartwallWindowOptions m_cartWallWindowOptions;
    TCartwallEmbeddedOptions m_cartWallEmbeddedOptions;
    QWidget* m_statusBarWidget = nullptr;

private:
    void CreateActions();
    void CreateToolBar();
    void CreateStatusBar();
    void BuildActionsMenu();
    void BuildEventsMenu();
    void BuildPlaylistMenus();
    void CreatePlaylistWindows();
    void CreateCartWall();
    void LoadDefaultCartSet();
    void PlaceCartWallWindow();
    void DeleteCartWall();
    void CreateToolWindows();
    void CreateBrowserHost();
    void ApplyToolBarKeys();
    void ApplyToolBarFlags();
    void PlaceOnMonitor();
    void AnnounceStartupErrors();
    void ExecuteMenuAction(const TRef<IAction>& action);
    void RunStandardActionList(TStandardActionList list);
    std::string WriteBugReportFile();
    // Asks for a file in a dialog of the program; empty when cancelled.
    std::string AskSaveDesktopName();
    void LogError(const std::string& text);

    TInstanceRef m_instance;
    TVCLMessageQueue* m_queue = nullptr;
    TRef<TPlaybackEngine> m_engine;
    std::unique_ptr<TSingleInstanceGuard> m_singleInstance;
    std::vector<TPlaybackForm*> m_playlistWindows;
    std::vector<std::vector<TOrdinaryPlayerForm*>> m_playerPanels;
    int m_totalPlayers = 0;
    TSystemLogViewerForm* m_logViewer = nullptr;
    TLiquidCartwallForm* m_liquidCartwall = nullptr;
    TRef<TToolWindowList> m_toolWindows;
    TMainFormOptions m_options;
    std::string m_configPassword;
    bool m_controlPanelLocked = false;
    std::string m_applicationTitle;
    std::string m_clockFormat;
    TLogCategories m_statusCategories;
    TRef<IActionList> m_menuActions;

    QToolBar* m_toolBar = nullptr;
    QMenu* m_openMenu = nullptr;
    QMenu* m_saveMenu = nullptr;
    QMenu* m_actionsMenu = nullptr;
    QMenu* m_eventsMenu = nullptr;
    QMenu* m_insertMenu = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_statusClock = nullptr;
    QTimer* m_clockTimer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::vector<QAction*> m_separators;
    bool m_toolBarList = false;
    bool m_toolBarAutoSize = false;
    bool m_toolBarCaptions = true;
    bool m_firstShowDone = false;
    bool m_closeWithoutQuestions = false;
    bool m_destroying = false;
    QMetaObject::Connection m_focusConnection;
};

} // namespace kestrova
