/*
 * Runs the main window from creation to shutdown and ties the playout engine to its windows, menus
 * and dialogs. FormCreate builds everything in a fixed order, the first showEvent calls FormShow,
 * which opens a desktop and starts the instance, and the destructor takes it all down again with
 * the engine last. Where a part stands is left to the Place methods, so a derived window can
 * arrange the same parts differently. Commands are QAction children found by object name, while
 * notices from the engine, remotes, logger and databases arrive through the message queue in
 * HandleMessage. Closing passes through FormCloseQuery, which may refuse.
 */
#include "shell/main_form.h"

#include "core/contracts/configuration.h"
#include "core/contracts/database.h"
#include "core/contracts/events_module.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/contracts/playback_control.h"
#include "core/contracts/remote_controller.h"
#include "core/default_directory.h"
#include "core/enum_config.h"
#include "core/exceptions.h"
#include "core/file_filters.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/module_lookup.h"
#include "core/paths.h"
#include "core/standard_action_list.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "core/vcl_message_queue.h"
#include "editors/edit_event_list_form.h"
#include "gui/application_setup.h"
#include "gui/config/password_check.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/gui_exception.h"
#include "gui/icons/png_store.h"
#include "gui/message_dialog.h"
#include "gui/options/form_position.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "gui/views/playlist_rows.h"
#include "playout/playback_control.h"
#include "shell/about.h"
#include "shell/browser_host/new_browser_host.h"
#include "shell/browser_host/old_browser_host.h"
#include "shell/crash_reporter.h"
#include "shell/main_window_classes.h"
#include "shell/single_instance.h"
#include "shell/splash.h"
#include "shell/system_log_viewer.h"
#include "window/adjust_time_form.h"
#include "window/cart_wall_form.h"
#include "window/liquid_cartwall_form.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/playback_tree_view.h"
#include "window/progress_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>

namespace kestrova {

namespace {

constexpr const char* kSkinCategory = "skin";

// Arguments set through SetMainFormArguments; while this is empty, CurrentArguments takes those of
// the Qt application. They are read in the first FormShow, so setting them later has no effect on
// the desktop that is opened.
std::vector<std::string> g_mainFormArguments;

std::vector<std::string> CurrentArguments() {
    if (!g_mainFormArguments.empty())
        return g_mainFormArguments;
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(FromQString(argument));
    return arguments;
}

// The result is null when the engine's control is of another class than TPlaybackControl.
TRef<TPlaybackControl> PlaybackControlOf(IEngine& engine, int index) {
    TRef<IPlaybackControl> control = engine.GetPlaybackControl(index);
    return TRef<TPlaybackControl>(dynamic_cast<TPlaybackControl*>(control.get()));
}

// An action that is no TInstanceObject yields an empty name, so BuildActionsMenu treats it as an
// ordinary entry and not as a separator.
std::string ActionClassName(const TRef<IAction>& action) {
    if (auto* object = dynamic_cast<TInstanceObject*>(action.get()))
        return object->GetClass().ClassName();
    return {};
}

// A file dialog of the program's own (not the desktop's), so it looks alike everywhere.
std::string AskFileName(QWidget* owner, const std::string& title, const std::string& filter,
                        IConfiguration& config, TDefaultDirectory directory,
                        const std::string& preset, bool save) {
    const std::string folder = GetDefaultDirectory(config, directory, "");
    QFileDialog dialog(owner, ToQString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    if (!folder.empty())
        dialog.setDirectory(ToQString(folder));
    if (!preset.empty())
        dialog.selectFile(ToQString(preset));
    // A cancelled dialog returns an empty name, which the callers take as "do nothing", and leaves
    // the remembered folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const std::string file = FromQString(dialog.selectedFiles().first());
    SetDefaultDirectory(config, directory, std::filesystem::path(file).parent_path().string());
    return file;
}

} // namespace

void SetMainFormArguments(std::vector<std::string> arguments) {
    g_mainFormArguments = std::move(arguments);
}

// The search starts at 1 to pass over the program's name and stops one short of the end, so a
// trailing "-o" without a file is ignored. For {"kestrova", "-o", "a.kvt"} it matches at i = 1 and
// returns "a.kvt"; for {"kestrova", "-o"} the loop never runs. The first "-o" wins.
std::string DesktopFileFromArguments(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-o")
            return arguments[i + 1];
    return {};
}

TMainForm::TMainForm() {
    TRef<IKestrovaInstance> instance = GetGuiInstance();
    // The members built later rely on m_instance, so a window without a running instance is
    // refused here.
    if (!instance)
        throw Exception("The main window needs a running playout mode.");
    m_instance = TInstanceRef(instance.get());
    // Closing only hides the window. The shutdown work sits in the destructor and must not be set
    // off by the close event itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TMainForm::~TMainForm() {
    // Deleting child windows moves the focus, and the focus handler walks the playlist windows
    // that are being deleted. The flag silences it, then the connection is cut.
    m_destroying = true;
    if (m_focusConnection)
        QObject::disconnect(m_focusConnection);
    // The observers are withdrawn first, so that no new notice is sent to a window that is half
    // taken apart. The queue is null when FormCreate never ran.
    if (m_queue) {
        const TMessageHandle handle = m_queue->Handle();
        if (m_engine)
            m_engine->RemoveObserver(handle);
        if (TRef<IRemoteController> remotes = m_instance->GetRemoteController())
            remotes->RemoveObserver(handle);
        if (TRef<ILogger> logger = m_instance->GetLogger())
            if (TRef<IObservable> observable = TRef<IObservable>(dynamic_cast<IObservable*>(logger.get())))
                observable->RemoveObserver(handle);
        if (TRef<IDatabaseList> databases = m_instance->GetDatabases())
            databases->RemoveObserver(handle);
    }
    delete std::exchange(m_liquidCartwall, nullptr);
    // Startup runs in the first FormShow, so a window that was created but never shown has nothing
    // to shut down. The playlist windows and the engine still exist here, and the shutdown actions
    // may work with them.
    if (m_firstShowDone) {
        RunStandardActionList(salShutdown);
        m_instance->Shutdown();
    }
    // Without a first show the position was never loaded, and saving it would overwrite the
    // remembered one with an arbitrary one.
    if (m_options.Contains(mfoRememberPosition) && m_firstShowDone)
        SaveFormPosition(*m_instance, "MainWindow", *this);
    delete m_logViewer;
    m_logViewer = nullptr;
    if (m_browserHost) {
        // Out of the engine's plug-ins before it goes: a desktop call must not reach it freed.
        if (m_engine)
            m_engine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(m_browserHost));
        delete std::exchange(m_browserHost, nullptr);
    }
    m_toolWindows = nullptr;
    // These parts are deleted by hand, before QMainWindow deletes its children, because they were
    // built on the controls and players of the engine, which must still be there.
    delete m_progressPanel;
    m_progressPanel = nullptr;
    DeleteCartWall();
    for (auto& panels : m_playerPanels)
        for (TOrdinaryPlayerForm* panel : panels)
            delete panel;
    m_playerPanels.clear();
    for (TPlaybackForm* window : m_playlistWindows)
        delete window;
    m_playlistWindows.clear();
    if (m_queue)
        std::exchange(m_queue, nullptr)->ReleaseFromOwner();
    // From here on a second start of the program can no longer call back into this window.
    m_singleInstance.reset();
    // The engine goes last, after the windows, panels and cart wall that work on it.
    if (m_engine) {
        m_engine->Finalize();
        m_engine = nullptr;
    }
}

// Gives null for a name that CreateActions didn't register. Callers use most results without a
// test, so a renamed action has to be renamed in every string that looks it up.
QAction* TMainForm::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TMainForm::LogError(const std::string& text) {
    if (TRef<ILogger> logger = m_instance->GetLogger())
        logger->SystemLog(lcError, text);
}

// --- Creation ------------------------------------------------------------------------------------

void TMainForm::FormCreate() {
    // 1. The engine, the queue, the lists.
    m_engine = New<TPlaybackEngine>(m_instance, false);
    m_engine->Initialize();
    m_queue = new TVCLMessageQueue(m_instance, this);
    // The handler is set now, but nothing is sent here until the observers are registered at the
    // end of FormCreate.
    m_queue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    m_toolWindows = New<TToolWindowList>(m_instance);

    // 2. Settings.
    IConfiguration& config = *m_instance->GetConfig();
    m_options = ReadMainFormOptions(config, ccGUI, "MainWindow", kMainFormOptionsDefault);
    m_configPassword = config.ReadPassword(ccPasswords, "Passwords", "Config", "");
    // The control panel starts locked exactly when a configuration password is set.
    m_controlPanelLocked = !m_configPassword.empty();
    m_applicationTitle = config.ReadString(ccGUI, "Options", "ApplicationTitle", "Kestrova");
    SetApplicationTitle(m_applicationTitle);
    m_clockFormat = config.ReadString(ccGUI, "General", "ClockFormat", "tt");
    // Without a configured choice the status bar shows information, errors and warnings.
    m_statusCategories = ReadLogCategories(config, ccGUI, "LogStatusbar",
                                           TLogCategories{lcInfo, lcError, lcWarning});
    m_singleInstance = std::make_unique<TSingleInstanceGuard>(this);
    // A window hidden in the tray is still minimised, because minimising is what hid it. So show()
    // alone isn't enough, and the second test brings it back to its normal state.
    m_singleInstance->SetOnRaised([this] {
        if (m_trayIcon && m_trayIcon->isVisible() && isHidden())
            show();
        if (isMinimized())
            showNormal();
    });

    // 3. Players; the window colour of the skin.
    for (int i = 0; i < m_engine->GetPlaybackControlCount(); ++i)
        m_totalPlayers += m_engine->GetPlayerCount(i);
    const TColor color = config.ReadColor(kSkinCategory, "MainWindow", "Color", -1);
    // The value -1 stands for "no colour set" and keeps the palette.
    if (color != -1) {
        QPalette palette = this->palette();
        // TColor carries red in the lowest byte and blue in the third. 0xFF8000 therefore gives
        // red 0x00, green 0x80 and blue 0xFF.
        palette.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        setPalette(palette);
    }

    // The order matters: the toolbar finds its actions by name, and the menu that BuildActionsMenu
    // fills is made in CreateToolBar. The events menu in turn needs the playlist windows, since it
    // counts them.
    CreateActions();
    CreateToolBar();
    CreateStatusBar();
    // 4. The actions menu.
    BuildActionsMenu();
    // 5. Playlist windows and player panels.
    CreatePlaylistWindows();
    // 6. The events drop-down.
    BuildEventsMenu();
    // 7. The cart wall.
    CreateCartWall();
    // 8. The progress strip.
    const TProgressBarOptions progress =
        ReadProgressBarOptions(config, ccGUI, "ProgressBar", "", kGlobalProgressBarOptionsDefault);
    if (progress.Contains(pboEnabled)) {
        m_progressPanel = new TProgressPanel(this, m_instance, TRef<IEngine>(m_engine.get()));
        PlaceProgressPanel();
    }
    // 9. The browser host; 10. the insert menu's item classes come with the properties dialog.
    CreateBrowserHost();
    // 11. Tool windows.
    CreateToolWindows();
    // 12, 13. Toolbar images, visibility and the skin's keys.
    ApplyToolBarKeys();
    // 14. Status bar and tray icon.
    m_statusBarWidget->setVisible(m_options.Contains(mfoStatusBar));
    // The icon object is made in any case but shown only with mfoMinimizeToTray. changeEvent hides
    // the window under the same option, so a hidden window has an icon that brings it back.
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setToolTip(QStringLiteral("Kestrova"));
    m_trayIcon->setIcon(windowIcon().isNull() ? QApplication::windowIcon() : windowIcon());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this] {
        show();
        showNormal();
        activateWindow();
    });
    if (m_options.Contains(mfoMinimizeToTray))
        m_trayIcon->show();
    // 15. Open and save menus.
    BuildPlaylistMenus();
    // 16. The hidden system log viewer.
    m_logViewer = new TSystemLogViewerForm(nullptr, m_instance);
    // The viewer has no parent, so Qt doesn't delete it; the destructor does.
    m_logViewer->FormCreate();
    // 17. Messages.
    const TMessageHandle handle = m_queue->Handle();
    // Registered last, because HandleMessage writes to the status bar and the caption and may
    // reach into the cart wall. The same handle is taken out of the same four sources in the
    // destructor.
    m_engine->AddObserver(handle);
    if (TRef<IRemoteController> remotes = m_instance->GetRemoteController())
        remotes->AddObserver(handle);
    if (TRef<ILogger> logger = m_instance->GetLogger())
        if (auto* observable = dynamic_cast<IObservable*>(logger.get()))
            observable->AddObserver(handle);
    if (TRef<IDatabaseList> databases = m_instance->GetDatabases())
        databases->AddObserver(handle);
    UpdateCaption();
}

void TMainForm::CreateActions() {
    // Creates an action, names it for later lookup by Action() and connects it to its method. A
    // null image name or an image that can't be loaded leaves the action with its text alone.
    auto add = [this](const char* name, const std::string& text, const char* image,
                      std::function<void()> run) {
        auto* action = new QAction(ToQString(text), this);
        action->setObjectName(QString::fromLatin1(name));
        if (image) {
            const QImage& picture = GetImage(image, 24, false, false);
            if (!picture.isNull())
                action->setIcon(QIcon(QPixmap::fromImage(picture)));
        }
        // An exception must not travel through Qt's signal delivery, so each command ends here
        // with HandleGuiException. That is why methods such as acSaveDesktopDefaultExecute can let
        // theirs pass.
        connect(action, &QAction::triggered, this, [run = std::move(run)] {
            try {
                run();
            } catch (...) {
                HandleGuiException();
            }
        });
        return action;
    };
    add("acNew", _("New"), nullptr, [this] { tbNewClick(); });
    add("acOpen", _("Open"), "cartwall_open", [this] { tbOpenClick(); });
    add("acSave", _("Save"), "cartwall_saveas", [this] { tbSaveClick(); });
    add("acOpenDesktop", _("Open desktop..."), nullptr, [this] { acOpenDesktopExecute(); });
    add("acSaveDesktop", _("Save desktop"), nullptr, [this] { acSaveDesktopExecute(); });
    add("acSaveAs", _("Save desktop as..."), nullptr, [this] { acSaveAsExecute(); });
    QAction* saveDefault = add("acSaveDesktopDefault", _("Save default template"), nullptr,
                               [this] { acSaveDesktopDefaultExecute(); });
    saveDefault->setVisible(m_instance->GetFeatures().Contains(kfSaveDefaultDesktop));
    add("acInsert", _("Insert"), nullptr, [this] { acInsertFilesExecute(); });
    add("acInsertFiles", _("Insert files..."), nullptr, [this] { acInsertFilesExecute(); });
    add("acInsertPlaylist", _("Insert playlist..."), nullptr, [this] { acInsertPlaylistExecute(); });
    add("acDeleteItem", _("Delete"), "controlbar_trash", [this] { acDeleteItemExecute(); });
    // The empty function is intended: the button opens its menu on a click, so the action itself
    // has nothing to run.
    add("acActions", _("Actions"), nullptr, [] {});
    QAction* cartWall = add("acCartWall", _("Cartwall"), nullptr, [this] { acCartWallExecute(); });
    cartWall->setCheckable(true);
    add("acEvents", _("Events"), nullptr, [this] { acEventsExecute(); });
    add("acAbout", _("About"), "mainicon", [this] { acAboutExecute(); });
    add("acBugReport", _("Bug report"), nullptr, [this] { acBugReportExecute(true); });
}

void TMainForm::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbMain"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->addAction(Action("acNew"));
    m_openMenu = new QMenu(this);
    m_openMenu->addAction(Action("acOpenDesktop"));
    m_openMenu->addSeparator();
    Action("acOpen")->setMenu(m_openMenu);
    m_toolBar->addAction(Action("acOpen"));
    m_saveMenu = new QMenu(this);
    m_saveMenu->addAction(Action("acSaveDesktop"));
    m_saveMenu->addAction(Action("acSaveAs"));
    m_saveMenu->addAction(Action("acSaveDesktopDefault"));
    m_saveMenu->addSeparator();
    Action("acSave")->setMenu(m_saveMenu);
    m_toolBar->addAction(Action("acSave"));
    // The position in m_separators is the number in the skin's keys ShowSeparator0 to
    // ShowSeparator2. Number 0 stands before Insert, 1 before Actions and 2 before Bug report, so
    // a new separator in between would shift the meaning of existing skins.
    m_separators.push_back(m_toolBar->addSeparator());
    m_insertMenu = new QMenu(this);
    m_insertMenu->addAction(Action("acInsertFiles"));
    m_insertMenu->addAction(Action("acInsertPlaylist"));
    Action("acInsert")->setMenu(m_insertMenu);
    m_toolBar->addAction(Action("acInsert"));
    m_toolBar->addAction(Action("acDeleteItem"));
    m_separators.push_back(m_toolBar->addSeparator());
    m_actionsMenu = new QMenu(this);
    Action("acActions")->setMenu(m_actionsMenu);
    m_toolBar->addAction(Action("acActions"));
    m_toolBar->addAction(Action("acCartWall"));
    // The menu is only created here. BuildEventsMenu attaches it when there are at least two
    // playlists; with one, the button acts directly.
    m_eventsMenu = new QMenu(this);
    m_toolBar->addAction(Action("acEvents"));
    m_separators.push_back(m_toolBar->addSeparator());
    m_toolBar->addAction(Action("acBugReport"));
    m_toolBar->addAction(Action("acAbout"));
    // These three have a command of their own besides the menu: a click on the button runs it, and
    // the arrow next to it opens the menu. The Actions button below only has the menu.
    for (const char* name : {"acOpen", "acSave", "acInsert"})
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(Action(name))))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(Action("acActions"))))
        button->setPopupMode(QToolButton::InstantPopup);
}

void TMainForm::CreateStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbStatus"));
    bar->setSizeGripEnabled(false);
    m_statusText = new QLabel(bar);
    m_statusClock = new QLabel(bar);
    m_statusClock->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_statusText, 1);
    bar->addPermanentWidget(m_statusClock);
    // Both labels and the bar are watched because a label, the clock and the free space of the bar
    // answer a double click differently; see eventFilter.
    m_statusText->installEventFilter(this);
    m_statusClock->installEventFilter(this);
    bar->installEventFilter(this);
    m_statusBarWidget = bar;
    m_clockTimer = new QTimer(this);
    // Two ticks a second keep a clock with seconds at most about half a second behind.
    m_clockTimer->setInterval(500);
    connect(m_clockTimer, &QTimer::timeout, this, [this] { tiClockTimer(); });
    m_clockTimer->start();
    // The first tick is made by hand, otherwise the clock would be blank until the timer fires.
    tiClockTimer();
}

void TMainForm::BuildActionsMenu() {
    // Entries keep their own reference to the action, so they stay usable independently of this
    // list.
    m_menuActions = LoadStandardActionList(m_instance, salMenu);
    m_actionsMenu->clear();
    for (int32_t i = 0; i < m_menuActions->GetCount(); ++i) {
        TRef<IAction> action = m_menuActions->GetItem(i);
        if (!action)
            continue;
        // A TDummyAction in the configured list marks a separator.
        if (ActionClassName(action) == "TDummyAction") {
            m_actionsMenu->addSeparator();
            continue;
        }
        const std::string title = action->GetTitle();
        QAction* entry = m_actionsMenu->addAction(ToQString(title.empty() ? action->GetCaption() : title));
        connect(entry, &QAction::triggered, this, [this, action] { ExecuteMenuAction(action); });
    }
}

// A failure is shown in a dialog because the user has just chosen the entry. The action lists at
// start and shutdown go through RunStandardActionList instead, which only logs.
void TMainForm::ExecuteMenuAction(const TRef<IAction>& action) {
    try {
        action->Execute(-1, 0);
    } catch (const std::exception& e) {
        MessageDlgEx(Format(_("Error executing action: %s"), e.what()), mtError, _("Error"), {_("OK")},
                     0, 0);
    }
}

void TMainForm::CreatePlaylistWindows() {
    const int count = m_engine->GetPlaybackControlCount();
    // Sized before the loop, because panels are appended by playlist index and a Place override
    // looks them up by the same index while the loop is still running.
    m_playerPanels.resize(count);
    for (int i = 0; i < count; ++i) {
        TRef<TPlaybackControl> control = PlaybackControlOf(*m_engine, i);
        TPlaybackForm* window = TPlaybackForm::Create(nullptr, m_instance, control);
        // The window joins the list before PlacePlaylistWindow, which is given only the index. The
        // same holds for the panel and PlacePlayerPanel below.
        m_playlistWindows.push_back(window);
        PlacePlaylistWindow(i);
        window->show();
        window->View().installEventFilter(this);
        for (int j = 0; j < control->GetPlayerCount(); ++j) {
            auto* panel = RunFormCreate(
                new TOrdinaryPlayerForm(nullptr, m_instance, control->GetPlayer(j), control));
            m_playerPanels[i].push_back(panel);
            PlacePlayerPanel(i, j);
            panel->show();
        }
    }
}

void TMainForm::CreateBrowserHost() {
    const TBrowserOptions options =
        ReadBrowserOptions(*m_instance->GetConfig(), ccGUI, "Browser", kBrowserOptionsDefault);
    // Both hosts share one base class, so the option is tested here and nowhere else in this
    // class.
    if (options.Contains(boOldStyle))
        m_browserHost = new TOldBrowserHostForm(this, m_instance);
    else
        m_browserHost = new TNewBrowserHostForm(this, m_instance);
    m_browserHost->setObjectName(QStringLiteral("BrowserHost"));
    m_browserHost->FormCreate();
    PlaceBrowserHost();
    m_browserHost->OnInsertItems = [this](TBaseBrowserHostForm&, const TRef<IPlaylist>& items,
                                          uint8_t mode) {
        BrowserRequest(items, mode, QApplication::keyboardModifiers());
    };
    m_browserHost->show();
    // The host joins the engine before FormShow opens the first desktop. The engine gets a
    // reference to an object that this window deletes itself, hence the explicit removal in the
    // destructor.
    m_engine->AddDesktopPlugin(TRef<IEngineDesktopPlugin>(m_browserHost));
}

void TMainForm::CreateToolWindows() {
    m_toolWindows->LoadToolWindows();
    for (int32_t i = m_toolWindows->GetCount() - 1; i >= 0; --i) {
        TRef<IToolWindowWrapper> wrapper = TRef<IToolWindowWrapper>(
            dynamic_cast<IToolWindowWrapper*>(m_toolWindows->GetListItem(i).get()));
        // Entries that are disabled, have no window or are no wrapper are passed over but keep
        // their index.
        if (!wrapper || !wrapper->GetEnabled() || !wrapper->GetToolWindow())
            continue;
        TBaseToolWindowForm& form = *wrapper->GetToolWindow();
        // The tag is the list index, not a running number of the visible windows. The layout
        // window makes the section name of the window from it, so it must be set before the window
        // is placed.
        form.setProperty("Tag", i);
        PlaceToolWindow(form);
        // The control panel the window may ask for comes with the control panel.
        form.setProperty("Placed", true);
        form.WindowShown = true;
        form.show();
    }
}

// The program's own conditions set the visibility first, then the skin's keys are applied on top.
// CreateToolWindows and the cart wall must have run before, as the conditions look at what exists.
void TMainForm::ApplyToolBarKeys() {
    IConfiguration& config = *m_instance->GetConfig();
    const bool hasPlaylists = PlaylistCount() > 0;
    QAction* actions = Action("acActions");
    actions->setVisible(!m_actionsMenu->isEmpty());
    QAction* cartWall = Action("acCartWall");
    // An embedded wall needs cweoAlwaysShowButton to get a button; a wall in its own window gets
    // one in any case, since that window can be closed.
    cartWall->setVisible(m_cartWall &&
                         (m_cartWallOwnWindow || m_cartWallEmbeddedOptions.Contains(cweoAlwaysShowButton)));
    // A hidden action is also disabled, so it can't be triggered by another way than its button.
    cartWall->setEnabled(cartWall->isVisible());
    Action("acInsert")->setVisible(hasPlaylists);
    Action("acDeleteItem")->setVisible(hasPlaylists);
    QAction* events = Action("acEvents");
    // Events need both a playlist and an events module; either one missing hides the button.
    events->setVisible(hasPlaylists && FindModule(m_instance, IEventsModule::IID, false));
    events->setEnabled(events->isVisible());
    auto key = [&](const char* name, bool fallback = true) {
        return config.ReadOnOff(kSkinCategory, "Toolbar", name, fallback);
    };
    struct TButtonKey {
        const char* key;
        const char* action;
    };
    const TButtonKey buttons[] = {{"ShowNew", "acNew"},         {"ShowOpen", "acOpen"},
                                  {"ShowSave", "acSave"},       {"ShowInsert", "acInsert"},
                                  {"ShowDelete", "acDeleteItem"}, {"ShowActions", "acActions"},
                                  {"ShowCartwall", "acCartWall"}, {"ShowEvents", "acEvents"}};
    // Only visible actions are tested, so a skin can hide a button but can't bring back one that
    // the conditions above have hidden.
    for (const TButtonKey& button : buttons)
        if (QAction* action = Action(button.action); action->isVisible())
            action->setVisible(key(button.key));
    Action("acAbout")->setVisible(key("ShowAbout"));
    for (size_t i = 0; i < m_separators.size(); ++i)
        m_separators[i]->setVisible(key(("ShowSeparator" + std::to_string(i)).c_str()));
    // The third separator stands before the actions, cart wall and events buttons.
    if (m_separators.size() > 2 && !actions->isVisible() && !cartWall->isVisible() &&
        !events->isVisible())
        m_separators[2]->setVisible(false);
    m_toolBar->setVisible(key("Visible"));
    // These flags are only read here; ApplyToolBarFlags turns them into a button style at the
    // first show.
    m_toolBarList = key("List", false);
    m_toolBarCaptions = key("Captions");
    m_toolBarAutoSize = key("AutoSize", false);
    m_toolBar->setIconSize(m_options.Contains(mfoSmallIcons) ? QSize(16, 16) : QSize(24, 24));
}

void TMainForm::BuildEventsMenu() {
    // One playlist needs no choice, and acEventsExecute opens it directly.
    const int count = PlaylistCount();
    if (count < 2)
        return;
    for (int i = 0; i < count; ++i) {
        // The caption counts from 1 and the captured index from 0: "Playlist 1" opens the
        // scheduler of playlist 0.
        QAction* entry = m_eventsMenu->addAction(ToQString(Format(_("Playlist %d"), i + 1)));
        connect(entry, &QAction::triggered, this, [this, i] {
            try {
                OpenEventScheduler(i);
            } catch (...) {
                HandleGuiException();
            }
        });
    }
    Action("acEvents")->setMenu(m_eventsMenu);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(Action("acEvents"))))
        button->setPopupMode(QToolButton::InstantPopup);
}

// With several playlists the popup menu takes the click, so only the case of one playlist is
// handled here.
void TMainForm::acEventsExecute() {
    if (PlaylistCount() == 1)
        OpenEventScheduler(0);
}

void TMainForm::OpenEventScheduler(int playlist) {
    // A playlist without an event list opens nothing.
    if (TRef<IEventList> events = PlaylistWindow(playlist)->Control().GetEventList())
        TEditEventListForm::Execute(this, m_instance, events, playlist);
}

void TMainForm::BuildPlaylistMenus() {
    const int count = PlaylistCount();
    for (int i = 0; i < count; ++i) {
        const std::string caption =
            count == 1 ? _("Open playlist...") : Format(_("Open playlist %d..."), i + 1);
        QAction* entry = m_openMenu->addAction(ToQString(caption));
        connect(entry, &QAction::triggered, this, [this, i] { OpenPlaylist(i); });
    }
    // This loop counts down, so with three playlists the save menu lists 3, 2, 1 while the open
    // menu lists 1, 2, 3. The captured index keeps each entry with its own playlist.
    for (int i = count - 1; i >= 0; --i) {
        const std::string caption =
            count == 1 ? _("Save playlist...") : Format(_("Save playlist %d..."), i + 1);
        QAction* entry = m_saveMenu->addAction(ToQString(caption));
        connect(entry, &QAction::triggered, this, [this, i] { SavePlaylist(i); });
    }
}

// --- First show ----------------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again when the window returns from the tray. The flag is set before
    // FormShow, since that method changes the window state and may open dialogs, and a second show
    // event must not start the instance again.
    if (m_firstShowDone) {
        FormResize();
        return;
    }
    m_firstShowDone = true;
    FormShow();
}

void TMainForm::FormShow() {
    // 1. Toolbar flags.
    ApplyToolBarFlags();
    // 2. On air.
    if (m_instance->GetOptions().Contains(goStartOnAir))
        m_instance->SetOnAir(true);
    // 3. The default cart set.
    LoadDefaultCartSet();
    // 4. Desktop.
    const std::string commandLineDesktop = DesktopFileFromArguments(CurrentArguments());
    const std::string standard = IncludeTrailingPathDelimiter(m_instance->GetRootFolder()) + "standard.kvt";
    // One source wins: the file after "-o", then standard.kvt in the root folder, and only without
    // both the recycle bin. A file named on the command line that fails to load doesn't fall back
    // to the standard one.
    if (!commandLineDesktop.empty())
        OpenDesktopFile(commandLineDesktop);
    else if (std::filesystem::exists(standard))
        OpenDesktopFile(standard);
    else if (m_browserHost && m_browserHost->BrowserOptions().Contains(boAlwaysShowRecycleBin))
        m_browserHost->EnsureRecycleBin();
    // 5. Placement.
    PlaceOnMonitor();
    PlaceCartWallWindow();
    // 6. Edit actions follow the focus.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] {
        // The test covers focus changes that arrive while the destructor is running.
        if (!m_destroying)
            UpdateEditActions();
    });
    UpdateEditActions();
    UpdateCaption();
    FormResize();
    // 7 to 9. The instance starts.
    m_instance->Startup(rmPlayout);
    // The startup actions run after Startup and before the broadcast, so a receiver of
    // INSTANCE_STARTUP finds both done.
    RunStandardActionList(salStartup);
    if (auto* observable = dynamic_cast<IObservable*>(m_instance.get()))
        m_instance->GetMessageDispatcher()->BroadcastMessage(
            NewMessage("INSTANCE_STARTUP", observable->GetObjectID(),
                       {TVariant(static_cast<int64_t>(observable->GetObjectID()))}));
    // 11. Errors of the start, once the window stands and the splash has gone.
    QTimer::singleShot(0, this, [this] { AnnounceStartupErrors(); });
}

void TMainForm::ApplyToolBarFlags() {
    // Captions win over List: without captions the buttons show icons only, whatever List says.
    // With captions List puts the text beside the icon, otherwise it stands below.
    m_toolBar->setToolButtonStyle(!m_toolBarCaptions ? Qt::ToolButtonIconOnly
                                  : m_toolBarList    ? Qt::ToolButtonTextBesideIcon
                                                     : Qt::ToolButtonTextUnderIcon);
}

void TMainForm::PlaceOnMonitor() {
    IConfiguration& config = *m_instance->GetConfig();
    const QList<QScreen*> screens = QGuiApplication::screens();
    int monitor = config.ReadInteger(ccGUI, "MainWindow", "Monitor", 0);
    // Monitor 0 means "use the remembered position", and 1 upwards names a screen. With two
    // screens a configured 5 becomes 2 and takes screens[1], while -1 becomes 0.
    monitor = std::clamp(monitor, 0, static_cast<int>(screens.size()));
    if (monitor >= 1) {
        const QRect area = screens[monitor - 1]->availableGeometry();
        // The window is moved first so that it is maximised on the chosen screen.
        move(area.left(), area.top());
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        LoadFormPosition(*m_instance, "MainWindow", *this, true);
    }
}

void TMainForm::AnnounceStartupErrors() {
    TRef<ILogger> logger = m_instance->GetLogger();
    if (!logger)
        return;
    const int32_t errors = logger->GetEntries()->GetEntryCount(lcError);
    if (errors <= 0)
        return;
    // The splash goes before the message, which it might otherwise cover.
    FreeSplash();
    MessageDlgEx(Format(_("%d error(s) occured during initialization."), errors), mtError, _("Error"),
                 {_("OK")}, 0, 0);
    // Runs after the message is closed, so the user lands in the log that holds the errors just
    // counted.
    m_logViewer->exec();
}

// Used at the first show and from the destructor. A failing action list is logged and goes no
// further: an exception leaving the destructor would end the program.
void TMainForm::RunStandardActionList(TStandardActionList list) {
    try {
        TRef<IActionList> actions = LoadStandardActionList(m_instance, list);
        actions->Execute(-1, 0);
    } catch (const std::exception& e) {
        LogError(e.what());
    }
}

// --- Edit actions, caption ------------------------------------------------------------------------

TPlaybackTreeView* TMainForm::GetFocusedPlaylistView() {
    // Null means that the focus is somewhere else, for instance in the browser. The edit commands
    // then have no target and do nothing.
    for (TPlaybackForm* window : m_playlistWindows)
        if (window->View().hasFocus())
            return &window->View();
    return nullptr;
}

// Called on every change of focus during the window's life, so the four commands are enabled only
// while a playlist has it.
void TMainForm::UpdateEditActions() {
    const bool focused = GetFocusedPlaylistView() != nullptr;
    for (const char* name : {"acDeleteItem", "acInsert", "acInsertFiles", "acInsertPlaylist"})
        Action(name)->setEnabled(focused);
}

// A configured FullCaption replaces the whole title, file name included. Otherwise a desktop
// without a file gives "Kestrova - (untitled)". It has to be called after whatever changes the
// desktop's file name.
void TMainForm::UpdateCaption() {
    const std::string full = m_instance->GetConfig()->ReadString(ccGUI, "MainWindow", "FullCaption", "");
    if (!full.empty()) {
        setWindowTitle(ToQString(full));
        return;
    }
    const std::string file = m_engine ? m_engine->GetDesktopFilename() : std::string();
    setWindowTitle(ToQString("Kestrova - " + (file.empty() ? _("(untitled)") : file)));
}

// --- Desktops ------------------------------------------------------------------------------------

void TMainForm::OpenDesktopFile(const std::string& fileName) {
    // The error stays here, so at the first show a damaged desktop costs a message but not the
    // start.
    try {
        m_engine->LoadDesktop(fileName);
    } catch (const std::exception& e) {
        MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
    }
    UpdateCaption();
}

// True means that the caller may drop the current desktop, false that it must stop. An unmodified
// desktop passes without a question, and so does a modified one when mfoSaveConfirmation is off.
bool TMainForm::QuerySaveDesktop() {
    if (!m_engine->GetModified() || !m_options.Contains(mfoSaveConfirmation))
        return true;
    const std::string file = m_engine->GetDesktopFilename();
    const std::string question = file.empty() ? _("Desktop has been modified. Save it?")
                                              : Format(_("Save changes to %s?"), file);
    const int answer = MessageDlgEx(question, mtConfirmation, _("Confirmation"),
                                    {_("Yes"), _("No"), _("Cancel")}, 0, 2);
    // The answer is the index of the button: 0 is Yes, 1 is No, 2 is Cancel.
    if (answer == 2)
        return false;
    if (answer == 1)
        return true;
    // The result of saving is passed on, so a failed save or a cancelled file dialog counts as
    // "stop" and the changes are kept.
    return file.empty() ? acSaveAsExecute() : acSaveDesktopExecute();
}

void TMainForm::tbNewClick() {
    if (!QuerySaveDesktop())
        return;
    m_engine->NewDesktop();
    TRef<ICartWallControl> wall = m_engine->GetCartwallControl();
    // The carts belong to the wall and outlast a new desktop if its options say cwcoKeepOpen.
    if (wall && !wall->GetOptions().Contains(cwcoKeepOpen))
        wall->CloseAll();
    UpdateCaption();
}

void TMainForm::tbOpenClick() {
    // The option turns the Open button towards the first playlist. Without any playlist it falls
    // back to desktops; tbSaveClick mirrors this.
    if (m_options.Contains(mfoOpenSavePlaylist) && PlaylistCount() > 0)
        OpenPlaylist(0);
    else
        acOpenDesktopExecute();
}

void TMainForm::tbSaveClick() {
    if (m_options.Contains(mfoOpenSavePlaylist) && PlaylistCount() > 0)
        SavePlaylist(0);
    else
        acSaveDesktopExecute();
}

void TMainForm::acOpenDesktopExecute() {
    if (!QuerySaveDesktop())
        return;
    IConfiguration& config = *m_instance->GetConfig();
    const std::string file =
        AskFileName(this, _("Open desktop"), GetDesktopFileFilter(), config, ddOpenDesktop, "", false);
    if (!file.empty())
        OpenDesktopFile(file);
}

// True only after the file was written. QuerySaveDesktop relies on this before it lets a desktop
// go.
bool TMainForm::acSaveDesktopExecute() {
    if (m_engine->GetDesktopFilename().empty())
        return acSaveAsExecute();
    try {
        m_engine->SaveDesktop();
    } catch (const std::exception& e) {
        MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
        return false;
    }
    return true;
}

std::string TMainForm::AskSaveDesktopName() {
    IConfiguration& config = *m_instance->GetConfig();
    return AskFileName(this, _("Save desktop"), GetDesktopSaveFileFilter(), config, ddSaveDesktop,
                       m_engine->GetDesktopFilename(), true);
}

bool TMainForm::acSaveAsExecute() {
    const std::string file = AskSaveDesktopName();
    if (file.empty())
        return false;
    try {
        m_engine->SaveDesktopAs(file);
    } catch (const std::exception& e) {
        MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
        return false;
    }
    UpdateCaption();
    return true;
}

void TMainForm::acSaveDesktopDefaultExecute() {
    // This file is the one FormShow opens when no "-o" is given, so saving it changes the next
    // start of the program.
    if (!ConfirmDlg(_("Do you want to save the current desktop as the default template?"), false))
        return;
    const std::string file = IncludeTrailingPathDelimiter(m_instance->GetRootFolder()) + "standard.kvt";
    if (std::filesystem::exists(file) &&
        !ConfirmDlg(Format(_("The file %s exists. Overwrite it?"), file), false))
        return;
    m_engine->SaveDesktopAs(file);
    UpdateCaption();
}

// --- Playlists and items -------------------------------------------------------------------------

void TMainForm::OpenPlaylist(int playlist) {
    TRef<IPlaylist> target(PlaybackControlOf(*m_engine, playlist).get());
    OpenPlaylistIntoWithProgress(m_instance, target, _("Open Playlist"), true, nullptr, nullptr);
}

void TMainForm::SavePlaylist(int playlist) {
    TRef<IPlaylist> source(PlaybackControlOf(*m_engine, playlist).get());
    std::string fileName;
    SavePlaylistAs(m_instance, source, _("Save playlist"), fileName, nullptr);
}

void TMainForm::acDeleteItemExecute() {
    if (TPlaybackTreeView* view = GetFocusedPlaylistView())
        view->DeleteSelectedItems();
}

void TMainForm::acInsertFilesExecute() {
    TPlaybackTreeView* view = GetFocusedPlaylistView();
    if (!view)
        return;
    IConfiguration& config = *m_instance->GetConfig();
    QFileDialog dialog(this, ToQString(_("Insert files")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(QtNameFilters(GetAudioFileFilter(m_instance)));
    const std::string folder = GetDefaultDirectory(config, ddInsertFiles, "");
    if (!folder.empty())
        dialog.setDirectory(ToQString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SetDefaultDirectory(config, ddInsertFiles,
                        std::filesystem::path(FromQString(dialog.selectedFiles().first())).parent_path().string());
    // The position is asked for after the dialog, so it fits the playlist as it is at the moment
    // of inserting.
    int32_t index = 0;
    TRef<IBaseList> target;
    if (!view->GetFocusedInsertPosition(index, target))
        return;
    // The insert position may lie in a list that is no playlist; InsertFiles isn't available
    // there, and nothing happens.
    TRef<IPlaylist> playlist(dynamic_cast<IPlaylist*>(target.get()));
    if (!playlist)
        return;
    TRef<IStrings> files = TStringsAdapter::Create();
    for (const QString& file : dialog.selectedFiles())
        files->Add(FromQString(file));
    playlist->InsertFiles(index, files, AllFileImportTasks());
}

void TMainForm::acInsertPlaylistExecute() {
    TPlaybackTreeView* view = GetFocusedPlaylistView();
    if (!view)
        return;
    // The file is loaded into a separate playlist first, so a cancelled or failed load leaves the
    // target untouched.
    TRef<IPlaylist> loaded = m_instance->GetFactory()->CreatePlaylist();
    if (!OpenPlaylistIntoWithProgress(m_instance, loaded, _("Insert Playlist"), true, nullptr, nullptr))
        return;
    int32_t index = 0;
    TRef<IBaseList> target;
    if (view->GetFocusedInsertPosition(index, target))
        target->InsertList(index, TRef<IBaseList>(loaded.get()), true);
}

// Mode 1 inserts at the next index of the first playlist, and any other mode at the focused
// position. Mode 0 leaves the choice to the keys: with Shift held it becomes 1, otherwise 2. If
// there is no focused position, the items go to the end of the first playlist.
void TMainForm::BrowserRequest(const TRef<IPlaylist>& items, int mode, Qt::KeyboardModifiers keys) {
    if (PlaylistCount() == 0 || !items)
        return;
    if (mode == 0)
        // Ctrl takes the focused insert position as mode 2 does: the handed-over list is no
        // playlist item, and inserting it as one besides a clone would bring the items twice.
        mode = keys.testFlag(Qt::ShiftModifier) ? 1 : 2;
    TRef<TPlaybackControl> control = PlaybackControlOf(*m_engine, 0);
    TRef<IBaseList> source(items.get());
    if (mode == 1) {
        control->InsertList(control->GetNextIndex(), source, true);
        return;
    }
    int32_t index = 0;
    TRef<IBaseList> target;
    if (m_playlistWindows[0]->View().GetFocusedInsertPosition(index, target) && target)
        target->InsertList(index, source, true);
    else
        control->Append(TRef<IBaseList>(items->Clone(true).get()), true);
}

// --- Cart wall -----------------------------------------------------------------------------------

void TMainForm::CreateCartWall() {
    TRef<ICartWallControl> wall = m_engine->GetCartwallControl();
    // Without a wall in the engine m_cartWall stays null, and the methods that use it test for
    // that.
    if (!wall)
        return;
    IConfiguration& config = *m_instance->GetConfig();
    m_cartWallOwnWindow = config.ReadOnOff(ccGUI, "Cartwall", "OwnWindow", false);
    m_cartWallWindowOptions =
        ReadCartwallWindowOptions(config, ccGUI, "Cartwall", kCartwallWindowOptionsDefault);
    m_cartWallEmbeddedOptions =
        ReadCartwallEmbeddedOptions(config, ccGUI, "Cartwall", kCartwallEmbeddedOptionsDefault);
    m_cartWall = TCartWallForm::Create(this, m_instance, wall, m_cartWallOwnWindow);
    if (m_cartWallOwnWindow) {
        // Set before the window is first shown: changing a window flag hides a visible window in
        // Qt.
        if (m_cartWallWindowOptions.Contains(cwwoAlwaysOnTop))
            m_cartWall->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        PlaceCartWall();
    }
    // The filter keeps the toolbar button in step however the wall is shown or hidden, for example
    // when its own window is closed.
    m_cartWall->installEventFilter(this);
    // If the wall is destroyed by another way than DeleteCartWall, the pointer is cleared and
    // can't be deleted a second time.
    connect(m_cartWall, &QObject::destroyed, this, [this] { m_cartWall = nullptr; });
}

void TMainForm::LoadDefaultCartSet() {
    if (!m_cartWall)
        return;
    const std::string set = m_instance->GetConfig()->ReadString(ccMain, "Cartwall", "DefaultSet", "");
    if (set.empty())
        return;
    // A cart set that can't be loaded is only logged, and the start goes on.
    try {
        m_cartWall->LoadCartSet(set);
    } catch (const std::exception& e) {
        LogError(e.what());
    }
}

void TMainForm::PlaceCartWallWindow() {
    if (!m_cartWall || !m_cartWallOwnWindow)
        return;
    IConfiguration& config = *m_instance->GetConfig();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Read like the main window's key: 0 for the remembered position, 1 upwards for a screen, and
    // larger numbers cut to the last screen.
    const int monitor =
        std::clamp(config.ReadInteger(ccGUI, "Cartwall", "Monitor", 0), 0, static_cast<int>(screens.size()));
    if (monitor >= 1) {
        const QRect area = screens[monitor - 1]->availableGeometry();
        m_cartWall->move(area.left(), area.top());
        m_cartWall->setWindowState(m_cartWall->windowState() | Qt::WindowMaximized);
    } else {
        // The wall's own size is worked out first, then the remembered position is loaded over it.
        m_cartWall->AdjustWidth();
        m_cartWall->AdjustHeight();
        LoadFormPosition(*m_instance, "Cartwall", *m_cartWall, false);
    }
    m_cartWall->setVisible(m_cartWallWindowOptions.Contains(cwwoOpenAtStartup));
}

void TMainForm::DeleteCartWall() {
    if (!m_cartWall)
        return;
    // Saved only after the first show, because the remembered position is loaded there; an earlier
    // save would overwrite it.
    if (m_cartWallOwnWindow && m_cartWallWindowOptions.Contains(cwwoRememberPosition) && m_firstShowDone)
        SaveFormPosition(*m_instance, "Cartwall", *m_cartWall);
    // The member is emptied before the deletion, so eventFilter no longer takes hide events of the
    // dying wall for its own.
    delete std::exchange(m_cartWall, nullptr);
}

bool TMainForm::CartWallShowing() const { return m_cartWall && m_cartWall->isVisible(); }

void TMainForm::acCartWallExecute() {
    if (!m_cartWall)
        return;
    m_cartWall->setVisible(!m_cartWall->isVisible());
    // A checkable action has already flipped its mark when this runs, so the mark is set from what
    // the wall really shows.
    Action("acCartWall")->setChecked(m_cartWall->isVisible());
}

// --- About, bug report ---------------------------------------------------------------------------

void TMainForm::acAboutExecute() {
    TAboutForm about(this, m_instance);
    about.FormCreate();
    about.exec();
}

std::string TMainForm::WriteBugReportFile() {
    const std::string file = WriteBugReport(
        IncludeTrailingPathDelimiter(m_instance->GetRootFolder()) + "bugreport.txt");
    // The saving is logged under lcError, so it also appears in the status bar with the default
    // categories.
    if (TRef<ILogger> logger = m_instance->GetLogger())
        logger->SystemLog(lcError, Format(_("Bug report saved as %s"), file));
    return file;
}

// With showDialog false, as for a remote command, success and failure leave entries in the log and
// nothing on the screen.
void TMainForm::acBugReportExecute(bool showDialog) {
    std::string file;
    try {
        file = WriteBugReportFile();
    } catch (const std::exception& e) {
        LogError(e.what());
        if (showDialog)
            MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
        return;
    }
    if (showDialog)
        MessageDlgEx(_("A bug report containing details about the current system state has been "
                       "generated. Click \"Details\" to save or send it. Use this function only if "
                       "instructed by Kestrova support.") +
                         "\n\n" + file,
                     mtInformation, _("Information"), {_("OK")}, 0, 0);
}

// --- Status bar ----------------------------------------------------------------------------------

void TMainForm::tiClockTimer() {
    m_statusClock->setText(ToQString(FormatDateTimeEx(m_clockFormat, m_instance->FakeNow())));
}

void TMainForm::sbStatusDblClick(bool onFirstPanel) {
    // A double click on the clock or on the free part of the bar opens the time dialog; one on the
    // text shows or hides the log viewer.
    if (!onFirstPanel) {
        TAdjustTimeForm dialog(this, m_instance);
        dialog.exec();
        return;
    }
    m_logViewer->setVisible(!m_logViewer->isVisible());
}

void TMainForm::FormResize() {
    // Resize events may arrive before CreateStatusBar has run.
    if (!m_statusBarWidget)
        return;
    // With a bar 1000 wide the text gets 900 and the clock 80, which leaves 20 for spacing. Below
    // 100 the text shrinks to 0 instead of going negative.
    m_statusText->setFixedWidth(std::max(0, m_statusBarWidget->width() - 100));
    m_statusClock->setFixedWidth(80);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Only watches here; the event still goes on to the wall through the call at the end.
    if (m_cartWall && watched == m_cartWall &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        Action("acCartWall")->setChecked(event->type() == QEvent::Show);
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_statusText || watched == m_statusClock || watched == m_statusBarWidget)) {
        sbStatusDblClick(watched == m_statusText);
        // The double click is used up, so a click on a label doesn't reach the bar as a second
        // one.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Messages ------------------------------------------------------------------------------------

void TMainForm::HandleMessage(const TMessageRef& message) {
    const std::string type = message->GetMessageType();
    // An exception ends as a log entry, since nobody may be there to answer a dialog. Messages
    // with too few data items are passed over before any item is read.
    try {
        if (type == "ENGINE_CHANGE") {
            UpdateCaption();
        } else if (type == "LOGGER_SYSTEMLOG" && message->GetDataCount() >= 2) {
            const auto category = static_cast<TLogCategory>(message->GetData(0).AsInteger());
            // Only the chosen categories replace the text; it then stays until the next such
            // entry.
            if (m_statusCategories.Contains(category))
                m_statusText->setText(ToQString(FormatDateTimeEx(m_clockFormat, m_instance->FakeNow()) +
                                                ": " + message->GetData(1).AsString()));
        } else if (type == "EXECUTE" && message->GetDataCount() >= 1) {
            // Blanks around the command and its case don't matter: " bugreport " is read as
            // "BUGREPORT". Unknown commands are ignored.
            const QString command = ToQString(message->GetData(0).AsString()).trimmed().toUpper();
            // From a remote no dialog may open on the studio screen: the report is written and
            // logged only.
            if (command == QLatin1String("BUGREPORT"))
                acBugReportExecute(false);
            else if (command == QLatin1String("TEMP"))
                ExecuteTemp();
        }
    } catch (const std::exception& e) {
        LogError(e.what());
    }
}

void TMainForm::ExecuteTemp() {
    // The first call builds a page and the form, later ones only switch its visibility. Without a
    // module or its pages nothing is kept, so the next call tries again.
    if (!m_liquidCartwall) {
        auto module = Supports<ILiquidCartwallModule>(
            FindModule(m_instance, ILiquidCartwallModule::IID, false));
        TRef<ILiquidCartwallPageList> pages = module ? module->GetPages() : nullptr;
        if (!pages)
            return;
        TRef<ILiquidCartwallPage> page = pages->YieldPage();
        if (TRef<ICartWallControl> wall = m_engine->GetCartwallControl())
            if (wall->GetPlayerCount() > 0)
                if (TRef<IPlaylistItem> item = wall->GetPlayer(0).GetItem())
                    page->GetItems()->AddItemFor(item);
        m_liquidCartwall = TLiquidCartwallForm::Create(this, m_instance);
    }
    // A form that was just created is still hidden, so the first call shows it.
    m_liquidCartwall->setVisible(m_liquidCartwall->isHidden());
}

// --- Closing -------------------------------------------------------------------------------------

void TMainForm::CloseWithoutQuestions() {
    // Set before close(), which calls closeEvent and with it FormCloseQuery before it returns.
    m_closeWithoutQuestions = true;
    close();
}

// Asks in a fixed order: a running player, the modified desktop, the shutdown password. The first
// refusal ends the query and the window stays. A desktop saved along the way stays saved even if
// the password is then refused.
bool TMainForm::FormCloseQuery() {
    if (m_closeWithoutQuestions)
        return true;
    if (m_options.Contains(mfoCloseConfirmation)) {
        bool playing = false;
        for (int i = 0; i < PlaylistCount() && !playing; ++i) {
            TRef<TPlaybackControl> control = PlaybackControlOf(*m_engine, i);
            for (int j = 0; j < control->GetPlayerCount() && !playing; ++j) {
                const TPlayerState state = control->GetPlayer(j).GetState();
                // A fading player still sounds, so it counts as playing. Both loops stop at the
                // first hit.
                playing = state == psPlaying || state == psFading;
            }
        }
        if (playing && !ConfirmDlg(_("At least one player is playing. Exit anyway?"), false))
            return false;
    }
    if (!QuerySaveDesktop())
        return false;
    const std::string password =
        m_instance->GetConfig()->ReadPassword(ccPasswords, "Passwords", "Shutdown", "");
    return CheckPassword(password);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Starts as false, so an exception during the questions keeps the window open instead of
    // closing it with changes unsaved.
    bool allowed = false;
    try {
        allowed = FormCloseQuery();
    } catch (...) {
        HandleGuiException();
    }
    if (allowed)
        event->accept();
    else
        event->ignore();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The hiding waits for the next turn of the event loop, so the window isn't hidden in the
    // middle of its own state change.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayIcon &&
        m_options.Contains(mfoMinimizeToTray))
        QTimer::singleShot(0, this, [this] { hide(); });
}

} // namespace kestrova
