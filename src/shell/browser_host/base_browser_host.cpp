/*
 * Holds the browser panes behind one toolbar and keeps the list that owns them. FormCreate reads
 * the configuration, builds the Add menu from the registered browser kinds and the hot folders,
 * and registers with the remote controller last. Panes come from the menu, from a saved desktop or
 * as the recycle bin, all through AddBrowser, and leave through RemoveBrowser until the destructor
 * frees the rest. The active page's index is used as the pane's place in m_browsers, so the two
 * orders must agree. Errors from clicks go to HandleGuiException, those from remote commands to
 * the log.
 */
#include "shell/browser_host/base_browser_host.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/remote_controller.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/vcl_message_queue.h"
#include "gui/gui_exception.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/qt_text.h"
#include "shell/browser_host/browser_icons.h"
#include "shell/core_gui_module.h"

#include <QInputDialog>
#include <QMenu>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>

namespace kestrova {

// The core GUI module registers the kinds under the categories the panes' markers name.
static_assert(IBrowserForm::IID == kBrowserFormCategory);
static_assert(IRecycleBinBrowser::IID == kRecycleBinBrowserCategory);
static_assert(IDirectoryBrowserForm::IID == kDirectoryBrowserFormCategory);
static_assert(IDirectoryTreeBrowserForm::IID == kDirectoryTreeBrowserFormCategory);

namespace {

constexpr const char* kHostSkinCategory = "skin";
constexpr int kHostNavigationWords = 10;

} // namespace

TBaseBrowserHostForm::TBaseBrowserHostForm(QWidget* owner, const TInstanceRef& instance)
    : QWidget(owner), m_instance(instance) {}

TBaseBrowserHostForm::~TBaseBrowserHostForm() {
    // No queue means FormCreate did not get that far. The observer is taken off first, so the
    // controller no longer holds the handle of a queue that is being released.
    if (m_queue) {
        if (TRef<IRemoteController> remotes = m_instance->GetRemoteController())
            remotes->RemoveObserver(m_queue->Handle());
        std::exchange(m_queue, nullptr)->ReleaseFromOwner();
    }
    // The look's parts are gone by now; the panes are freed without them.
    for (TBaseBrowserForm* browser : m_browsers)
        delete browser;
    m_browsers.clear();
}

// Qt reads a single & in button and menu texts as the mark of a shortcut key, so each one is
// doubled: Rock & Pop becomes Rock && Pop and shows as written.
QString TBaseBrowserHostForm::DisplayText(const std::string& caption) {
    QString text = ToQString(caption);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

// An exception must not escape from a slot into Qt's event loop, so each click handler connected
// here runs inside this wrapper. HandleGuiException is called within the catch block, while the
// exception is still the current one.
void TBaseBrowserHostForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleGuiException();
    }
}

void TBaseBrowserHostForm::FormCreate() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbMain"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_refreshAction = m_toolBar->addAction(BrowserToolIcon(btiReload), ToQString(_("Refresh")));
    m_refreshAction->setObjectName(QStringLiteral("tbRefresh"));
    m_addAction = m_toolBar->addAction(BrowserToolIcon(btiAdd), ToQString(_("Add")));
    m_addAction->setObjectName(QStringLiteral("tbAdd"));
    m_closeAction = m_toolBar->addAction(BrowserToolIcon(btiClose), ToQString(_("Close")));
    m_closeAction->setObjectName(QStringLiteral("tbClose"));
    connect(m_refreshAction, &QAction::triggered, this, [this] { Guarded([this] { tbRefreshClick(); }); });
    connect(m_addAction, &QAction::triggered, this, [this] { Guarded([this] { tbAddClick(); }); });
    connect(m_closeAction, &QAction::triggered, this, [this] { Guarded([this] { tbCloseClick(); }); });
    layout->addWidget(m_toolBar);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    layout->addWidget(pnlMain, 1);
    m_headerMenu = new QMenu(this);
    m_headerMenu->setObjectName(QStringLiteral("mnuHeader"));
    m_renameAction = m_headerMenu->addAction(ToQString(_("Rename...")));
    m_renameAction->setObjectName(QStringLiteral("miRename"));
    connect(m_renameAction, &QAction::triggered, this, [this] { Guarded([this] { miRenameClick(); }); });

    // 1. The queue, the options, the kinds, the default kind's name.
    m_queue = new TVCLMessageQueue(m_instance, this);
    m_queue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    IConfiguration& config = *m_instance->GetConfig();
    m_browserOptions = ReadBrowserOptions(config, ccGUI, "Browser", kBrowserOptionsDefault);
    m_browserClasses = m_instance->GetFactory()->GetClasses(IBrowserForm::IID);
    // The entries are read as Item0, Item1 and so on up to the first empty one; with Item0 and
    // Item2 set but no Item1, only Item0 is taken.
    for (int i = 0;; ++i) {
        const std::string value = config.ReadString(ccGUI, "HotDirs", Format("Item%d", i), "");
        if (value.empty())
            break;
        m_hotFolders.push_back(value);
    }
    // 2, 3. The Add menu.
    BuildAddMenu();
    // 4. The toolbar; listening to the remote controller.
    ApplyToolBarKeys();
    // Last, so that a message finds the options, the menus and the default kind ready.
    if (TRef<IRemoteController> remotes = m_instance->GetRemoteController())
        remotes->AddObserver(m_queue->Handle());
}

// Needs m_browserClasses, m_hotFolders and the toolbar's Add action to be set. Besides filling the
// menu it picks the kind that a plain click on Add opens.
void TBaseBrowserHostForm::BuildAddMenu() {
    const std::string defaultClassID =
        m_instance->GetConfig()->ReadString(ccGUI, "Browser", "DefaultClass", "");
    m_addMenu = new QMenu(this);
    m_addMenu->setObjectName(QStringLiteral("mnuAdd"));
    // Neighbouring separators merge and those at the ends hide, so skipped kinds or an empty
    // folder list leave no stray lines.
    m_addMenu->setSeparatorsCollapsible(true);
    for (const TRef<IFactoryClass>& factoryClass : m_browserClasses) {
        if (factoryClass->GetClassID() == "DummyObject") {
            m_addMenu->addSeparator();
            continue;
        }
        TRef<IBrowserClass> kind(dynamic_cast<IBrowserClass*>(factoryClass.get()));
        if (!kind)
            continue;
        // The first usable kind is the default until the configured one turns up. With kinds A, B
        // and C and DefaultClass B, A is taken first, B replaces it and C changes nothing; an
        // unknown ID leaves A.
        if (!m_defaultClass || (!defaultClassID.empty() && kind->GetClassID() == defaultClassID))
            m_defaultClass = kind;
        QAction* entry = m_addMenu->addAction(BrowserKindIcon(kind->GetImageIndex()),
                                              DisplayText(kind->GetClassDescription()));
        // The captured reference keeps the kind alive as long as the menu entry's connection.
        connect(entry, &QAction::triggered, this, [this, kind] {
            Guarded([this, kind] {
                if (TBaseBrowserForm* browser = kind->NewBrowser(m_instance))
                    AddBrowser(browser);
            });
        });
    }
    m_addMenu->addSeparator();
    for (const std::string& value : m_hotFolders) {
        // The plus sign is left out of the caption only; the click gets the whole value, because
        // HotFolderClick reads the kind of browser from it.
        const std::string folder = value.starts_with('+') ? value.substr(1) : value;
        QAction* entry = m_addMenu->addAction(DisplayText(folder));
        connect(entry, &QAction::triggered, this,
                [this, value] { Guarded([this, value] { HotFolderClick(value); }); });
    }
    m_addAction->setMenu(m_addMenu);
    // Splits the button: its face triggers tbAddClick, its arrow opens the menu.
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_addAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
}

void TBaseBrowserHostForm::ApplyToolBarKeys() {
    IConfiguration& config = *m_instance->GetConfig();
    const TStringArray sections{"BrowserToolbar", "Browser"};
    m_toolBar->setVisible(config.ReadOnOff(kHostSkinCategory, "BrowserToolbar", "Visible", true));
    m_toolBarList = config.ReadOnOffEx(kHostSkinCategory, sections, "List", false);
    m_toolBarCaptions = config.ReadOnOffEx(kHostSkinCategory, sections, "Captions", true);
    m_toolBarAutoSize = config.ReadOnOffEx(kHostSkinCategory, sections, "AutoSize", false);
    m_addAction->setVisible(config.ReadOnOffEx(kHostSkinCategory, sections, "ShowAdd", true));
    m_refreshAction->setVisible(config.ReadOnOffEx(kHostSkinCategory, sections, "ShowRefresh", true));
    m_closeAction->setVisible(config.ReadOnOffEx(kHostSkinCategory, sections, "ShowClose", true));
    if (!m_toolBarCaptions)
        m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        m_toolBar->setToolButtonStyle(m_toolBarList ? Qt::ToolButtonTextBesideIcon
                                                    : Qt::ToolButtonTextUnderIcon);
}

void TBaseBrowserHostForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The sizing runs once, on the first show, when the button style and the Add menu, which both
    // affect the size hints, have been set.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Without captions every button takes the height of Add; with AutoSize each sizes itself.
    auto* add = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_addAction));
    for (QAction* action : {m_refreshAction, m_addAction, m_closeAction}) {
        auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action));
        if (!button)
            continue;
        button->setAutoRaise(true);
        if (!m_toolBarCaptions && add)
            button->setFixedHeight(add->sizeHint().height());
        // This is a minimum, so a button with a longer caption than Add still grows wider.
        if (!m_toolBarAutoSize && m_toolBarCaptions)
            button->setMinimumWidth(add ? add->sizeHint().width() : 0);
    }
}

// --- Panes ---------------------------------------------------------------------------------------

TBaseBrowserForm* TBaseBrowserHostForm::ActiveBrowser() {
    const int index = GetActivePageIndex();
    return index >= 0 && index < BrowserCount() ? m_browsers[index] : nullptr;
}

// Takes ownership of the pane, which must not be null. The host's own OnInsertItems is looked up
// when items arrive, so it may be set after the pane is added.
void TBaseBrowserHostForm::AddBrowser(TBaseBrowserForm* browser) {
    browser->OnInsertItems = [this](TBaseBrowserForm&, const TRef<IPlaylist>& items, uint8_t mode) {
        if (OnInsertItems)
            OnInsertItems(*this, items, mode);
    };
    m_browsers.push_back(browser);
}

void TBaseBrowserHostForm::RemoveBrowser(int index) {
    if (index < 0 || index >= BrowserCount())
        return;
    TBaseBrowserForm* browser = m_browsers[index];
    // Out of the list before it is deleted, so code run by the destructor cannot reach it through
    // m_browsers.
    m_browsers.erase(m_browsers.begin() + index);
    delete browser;
}

void TBaseBrowserHostForm::CloseAllBrowsers() {
    while (BrowserCount() > 0)
        RemoveBrowser(0);
}

void TBaseBrowserHostForm::EnsureRecycleBin() {
    // One recycle bin is enough, wherever it came from. If there is none, the first registered
    // class that can create browsers supplies it; without such a class nothing happens.
    for (TBaseBrowserForm* browser : m_browsers)
        if (dynamic_cast<IRecycleBinBrowser*>(browser))
            return;
    for (const TRef<IFactoryClass>& factoryClass :
         m_instance->GetFactory()->GetClasses(IRecycleBinBrowser::IID)) {
        if (auto* kind = dynamic_cast<IBrowserClass*>(factoryClass.get())) {
            AddBrowser(kind->CreateBrowser(m_instance));
            return;
        }
    }
}

// A leading plus selects the tree browser: +/music opens a tree on /music, while /music opens a
// plain directory browser. Of the registered classes only the first that offers
// IDirectoryBrowserClass is used. With none, the exception reaches the Guarded wrapper of the menu
// entry.
void TBaseBrowserHostForm::HotFolderClick(const std::string& value) {
    const bool tree = value.starts_with('+');
    const std::string folder = tree ? value.substr(1) : value;
    const TGUID category = tree ? IDirectoryTreeBrowserForm::IID : IDirectoryBrowserForm::IID;
    TBaseBrowserForm* browser = nullptr;
    for (const TRef<IFactoryClass>& factoryClass : m_instance->GetFactory()->GetClasses(category)) {
        if (auto* kind = dynamic_cast<IDirectoryBrowserClass*>(factoryClass.get())) {
            browser = kind->CreateDirectoryBrowser(m_instance, folder);
            break;
        }
    }
    if (!browser)
        throw Exception(_("No directory browser class found."));
    AddBrowser(browser);
}

// --- Toolbar and menus ---------------------------------------------------------------------------

void TBaseBrowserHostForm::tbAddClick() {
    if (!m_defaultClass)
        return;
    if (TBaseBrowserForm* browser = m_defaultClass->NewBrowser(m_instance))
        AddBrowser(browser);
}

void TBaseBrowserHostForm::tbCloseClick() {
    const int index = GetActivePageIndex();
    if (index >= 0)
        RemoveBrowser(index);
}

void TBaseBrowserHostForm::tbRefreshClick() {
    if (TBaseBrowserForm* browser = ActiveBrowser())
        browser->Refresh();
}

void TBaseBrowserHostForm::miRenameClick() {
    const int index = GetActivePageIndex();
    TBaseBrowserForm* browser = ActiveBrowser();
    if (!browser)
        return;
    QInputDialog dialog(this);
    dialog.setWindowTitle(ToQString(_("Rename browser")));
    dialog.setLabelText(ToQString(_("Enter new name (blank=default):")));
    dialog.setTextValue(ToQString(browser->CustomCaption()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    browser->SetCustomCaption(FromQString(dialog.textValue()));
    UpdatePageCaption(index);
}

// --- Remote commands -----------------------------------------------------------------------------

void TBaseBrowserHostForm::HandleMessage(const TMessageRef& message) {
    if (message->GetMessageType() != "EXECUTE" || message->GetDataCount() < 1)
        return;
    try {
        ExecuteCommand(message->GetData(0).AsString());
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = m_instance->GetLogger())
            logger->SystemLog(lcError, e.what());
    }
}

void TBaseBrowserHostForm::ExecuteCommand(const std::string& command) {
    TKestrovaRegExpr expression;
    for (int word = 0; word < kHostNavigationWords; ++word) {
        const auto number = static_cast<uint8_t>(word);
        if (!expression.ExecPatternOn(
                "^BROWSER " + TreeNavigationCommandToStr(number) + "(\\s+(.*))?", command))
            continue;
        // Group 1 takes in the blanks before the argument, so the argument itself is group 2.
        const std::string argument = expression.Match(2);
        // The host moves first, so ActiveBrowser below is already the page it switched to, and
        // that pane gets the same command.
        ExecuteHostNavigation(number, argument);
        if (TBaseBrowserForm* browser = ActiveBrowser())
            browser->ExecuteNavigation(number, argument);
    }
}

void TBaseBrowserHostForm::ExecuteHostNavigation(uint8_t command, const std::string&) {
    const int count = BrowserCount();
    if (count == 0 || (command != 1 && command != 2))
        return;
    // Both directions wrap around. With three pages, command 1 goes from 0 to 2 and command 2 from
    // 2 to 0; with no active page (-1) they pick the last and the first.
    const int active = GetActivePageIndex();
    if (command == 1)
        SetActivePageIndex(active <= 0 ? count - 1 : active - 1);
    else
        SetActivePageIndex(active < 0 || active >= count - 1 ? 0 : active + 1);
}

// --- Desktop -------------------------------------------------------------------------------------

XmlElement TBaseBrowserHostForm::SaveBrowsers(const TRef<XmlDocument>& document) {
    XmlElement element = document->CreateElement("Browsers");
    // The panes are written in list order, so the saved number counts the same child elements;
    // without an active page the attribute is left out.
    const int active = GetActivePageIndex();
    if (active >= 0)
        element.SetAttribute("ActivePage", std::to_string(active));
    for (TBaseBrowserForm* browser : m_browsers)
        element.AppendChild(browser->SaveToXML(document));
    return element;
}

void TBaseBrowserHostForm::SaveDesktopContents(const TRef<XmlDocument>& iDocument,
                                               const XmlNode& iParentNode, bool iAsTemplate) {
    const bool save = iAsTemplate ? m_browserOptions.Contains(boSaveWithTemplate)
                                  : m_browserOptions.Contains(boSaveWithDesktop);
    if (save)
        iParentNode.AppendChild(SaveBrowsers(iDocument));
}

void TBaseBrowserHostForm::LoadDesktopContents(const XmlNode& iXML) {
    // Without a Browsers element the open panes stay, since only LoadBrowsers closes them here.
    // The recycle bin is looked for after loading, so a saved one is found and not doubled.
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Browsers")
            LoadBrowsers(child);
    if (m_browserOptions.Contains(boAlwaysShowRecycleBin))
        EnsureRecycleBin();
}

void TBaseBrowserHostForm::ClearDesktopContents() {
    if (!m_browserOptions.Contains(boKeepOpen))
        CloseAllBrowsers();
    if (m_browserOptions.Contains(boAlwaysShowRecycleBin))
        EnsureRecycleBin();
}

void TBaseBrowserHostForm::LoadBrowsers(const XmlElement& node) {
    // The saved panes replace the open ones, whatever boKeepOpen says.
    CloseAllBrowsers();
    for (const XmlElement& child : node.ChildElements()) {
        const std::string name = child.NodeName();
        // The element name is compared with the class IDs; an element that no kind matches is
        // passed over.
        for (const TRef<IFactoryClass>& factoryClass : m_browserClasses) {
            auto* kind = dynamic_cast<IBrowserClass*>(factoryClass.get());
            if (!kind || kind->GetClassID() != name)
                continue;
            // A pane that fails to load is logged and the remaining ones still open.
            try {
                AddBrowser(kind->CreateBrowserFromXML(m_instance, child));
            } catch (const std::exception& e) {
                if (TRef<ILogger> logger = m_instance->GetLogger())
                    logger->SystemLog(lcError, e.what());
            }
            break;
        }
    }
    const std::string text = node.GetAttribute("ActivePage");
    int active = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), active);
    // The whole text must be a number: 2 gives page 2, while an empty text or 2x gives -1.
    if (error != std::errc() || end != text.data() + text.size())
        active = -1;
    // An index past the loaded panes is ignored, and the active page stays as adding the panes
    // left it.
    if (active >= 0 && active < BrowserCount())
        SetActivePageIndex(active);
}

} // namespace kestrova
