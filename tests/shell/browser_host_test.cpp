// The browser host in both looks on an instance wired by the program's registrations, as a real
// window on the offscreen platform: its Add menu from the registered kinds and the hot folders,
// the default kind, renaming, its element of the desktop through a real playback engine, the
// "BROWSER" remote command and the toolbar's skin keys; the new look probed on a grab.

#include "browser_fixture.h"

#include "core/contracts/remote_controller.h"
#include "core/known_classes.h"
#include "core/vcl_message_queue.h"
#include "gui/qt_colors.h"
#include "shell/browser_host/new_browser_host.h"
#include "shell/browser_host/old_browser_host.h"
#include "window/browsers/browser_registration.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

namespace kestrova::test {
namespace {

// Parameter: the old look (tabs) or the new one (navigation pane).
class BrowserHostTest : public BrowserFixture, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        // The engine exists only once a test has asked for it. The host is taken off it before
        // being deleted, so that the engine is not left with a destroyed plugin when the base
        // class finalizes it.
        if (host && engine)
            engine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(host.get()));
        host.reset();
        BrowserFixture::TearDown();
    }

    bool OldLook() const { return GetParam(); }
    // The configuration's gui.ini gets the look's option before the instance starts.
    void Start(const std::string& browserLines = "", const std::string& more = "") {
        Playlists(1, 1);
        // browserLines land inside [Browser], so they are bare key lines; more follows them and
        // has to bring its own section header, as "[HotDirs]\nItem0=..." does.
        Config("gui", std::string("[Browser]\nOldStyle=") + (OldLook() ? "on" : "off") + "\n" +
                          browserLines + "\n" + more);
        StartInstance();
    }
    TBaseBrowserHostForm& MakeHost() {
        // Tests call this repeatedly to get a host that starts from the settings just written. The
        // former host is unplugged and deleted first, and the new one is not plugged in until Plug
        // is called.
        if (host && engine)
            engine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(host.get()));
        host.reset();
        if (OldLook())
            host = std::make_unique<TOldBrowserHostForm>(nullptr, Inst());
        else
            host = std::make_unique<TNewBrowserHostForm>(nullptr, Inst());
        // Creation is a separate step after the constructor and comes before the window is shown.
        host->FormCreate();
        host->resize(300, 500);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *host;
    }
    // Needs a host from MakeHost; it creates the engine if the test has none yet.
    void Plug() { Engine().AddDesktopPlugin(TRef<IEngineDesktopPlugin>(host.get())); }

    // The page's caption as the look shows it.
    QString PageCaption(int index) {
        // The text comes back raw, so an ampersand in a caption shows up doubled, as Qt needs it
        // to display one. The cast below relies on MakeHost building just these two looks.
        if (auto* old = dynamic_cast<TOldBrowserHostForm*>(host.get()))
            return old->PageControl()->tabText(index);
        return static_cast<TNewBrowserHostForm*>(host.get())->NavigationPane()->PageButton(index)->text();
    }
    std::vector<std::string> PaneKinds() {
        std::vector<std::string> kinds;
        for (int i = 0; i < host->BrowserCount(); ++i)
            kinds.push_back(host->Browser(i)->ClassID());
        return kinds;
    }
    // The Add menu's entries, "-" for a separator, adjacent separators taken as one.
    std::vector<std::string> MenuEntries() {
        std::vector<std::string> entries;
        for (QAction* action : host->AddMenu()->actions()) {
            const std::string text = action->isSeparator() ? "-" : action->text().toStdString();
            if (text == "-" && !entries.empty() && entries.back() == "-")
                continue;
            entries.push_back(text);
        }
        return entries;
    }
    // Matches the raw text, so a folder with an ampersand has to be asked for with it doubled.
    QAction* MenuEntry(const std::string& text) {
        for (QAction* action : host->AddMenu()->actions())
            if (action->text().toStdString() == text)
                return action;
        ADD_FAILURE() << "no entry " << text;
        return nullptr;
    }
    // A remote command as the host's parser takes it.
    void Command(const std::string& text) { host->ExecuteCommand(text); }
    // Loads a desktop document of the given text through the engine.
    void LoadDesktopText(const std::string& xml) {
        // Goes through the engine from a string, without a file, so a test can feed in elements
        // that no host would save.
        TRef<XmlDocument> document = XmlDocument::Create();
        document->LoadFromString(xml);
        Engine().LoadFromXML(document->DocumentElement());
    }

    std::unique_ptr<TBaseBrowserHostForm> host;
};

TEST_P(BrowserHostTest, TheAddMenuListsTheKindsInRegistrationOrderThenTheHotFolders) {
    // The "+" before Item0 selects the folder tree kind, while Item1 without it opens as a plain
    // folder. Item2 is absent and the list ends at that gap, so Item3 is not offered and two hot
    // folders remain.
    Start("", "[HotDirs]\nItem0=+" + folder.File("music") + "\nItem1=/srv/R&B\nItem3=/never");
    std::filesystem::create_directories(folder.File("music"));
    MakeHost();
    EXPECT_EQ(MenuEntries(),
              (std::vector<std::string>{"Folder", "Folder Tree", "Playlist", "-", "Clock", "LED Clock",
                                        "Comment Viewer", "-", "Recycle Bin", "-",
                                        folder.File("music"), "/srv/R&&B"}));
    EXPECT_EQ(host->HotFolders().size(), 2u);
    MenuEntry(folder.File("music"))->trigger();
    ASSERT_EQ(host->BrowserCount(), 1);
    EXPECT_EQ(host->Browser(0)->ClassID(), "DirectoryTreeBrowser");
    EXPECT_EQ(static_cast<TBaseDirectoryBrowserForm*>(host->Browser(0))->Directory(), folder.File("music"));
    MenuEntry("/srv/R&&B")->trigger();
    ASSERT_EQ(host->BrowserCount(), 2);
    EXPECT_EQ(host->Browser(1)->ClassID(), "DirectoryBrowser");
    EXPECT_EQ(PageCaption(1), QStringLiteral("/srv/R&&B"));
    // The pane added last becomes the active one, here index 1 of two.
    EXPECT_EQ(host->GetActivePageIndex(), 1);
}

TEST_P(BrowserHostTest, TheDefaultKindIsTheNamedOneElseTheFirst) {
    Start();
    struct Case {
        std::string defaultClass, expected;
    };
    // A known class ID is taken as it is; an unknown or empty one falls back to the first
    // registered kind, which is the folder kind.
    for (const Case& c : {Case{"ClockBrowser", "ClockBrowser"}, Case{"NoSuchKind", "DirectoryBrowser"},
                          Case{"", "DirectoryBrowser"}}) {
        SCOPED_TRACE(c.defaultClass);
        // Written before MakeHost, so that each case gets a new host that sees its own value.
        instance->GetConfig()->WriteString(ccGUI, "Browser", "DefaultClass", c.defaultClass);
        MakeHost();
        ASSERT_TRUE(host->DefaultClass());
        EXPECT_EQ(host->DefaultClass()->GetClassID(), c.expected);
    }
    // The folder kind asks for its folder; cancelled, no pane.
    modals.Add([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    // The last case left DefaultClass empty, so this Add starts the folder kind. Its dialog opens
    // inside the trigger, which is why the answer is queued beforehand.
    host->AddAction()->trigger();
    EXPECT_EQ(PaneKinds(), (std::vector<std::string>{}));
    instance->GetConfig()->WriteString(ccGUI, "Browser", "DefaultClass", "ClockBrowser");
    MakeHost();
    // The clock asks for nothing, so the pane is there as soon as the trigger returns.
    host->AddAction()->trigger();
    EXPECT_EQ(PaneKinds(), (std::vector<std::string>{"ClockBrowser"}));
}

TEST_P(BrowserHostTest, CancellingTheFolderOrFileDialogAddsNoPane) {
    Start();
    MakeHost();
    for (const char* entry : {"Folder", "Folder Tree", "Playlist"}) {
        SCOPED_TRACE(entry);
        // One answer is queued for each entry, before the trigger that opens its dialog.
        modals.Add([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
        MenuEntry(entry)->trigger();
        EXPECT_EQ(host->BrowserCount(), 0);
    }
    // Without this check, an entry that opened no dialog at all would also pass with zero panes.
    EXPECT_TRUE(modals.AllUsed());
    // The dialog's own choice adds the pane.
    std::filesystem::create_directories(folder.File("chosen"));
    modals.Add([this](QWidget& modal) {
        auto& dialog = static_cast<QFileDialog&>(modal);
        dialog.setDirectory(QString::fromStdString(folder.File("chosen")));
        // QFileDialog declares accept() protected; through QDialog it is public and, being
        // virtual, still runs the file dialog's version.
        static_cast<QDialog&>(dialog).accept();
    });
    MenuEntry("Folder")->trigger();
    ASSERT_EQ(host->BrowserCount(), 1);
    EXPECT_EQ(static_cast<TBaseDirectoryBrowserForm*>(host->Browser(0))->Directory(), folder.File("chosen"));
}

TEST_P(BrowserHostTest, RenamingSetsTheCustomCaptionAndABlankAnswerRestoresTheKinds) {
    Start();
    MakeHost();
    host->AddBrowser(Kind("ClockBrowser")->CreateBrowser(Inst()));
    // Queues one answer and then opens the dialog, so each call is a complete renaming, either
    // accepted or cancelled.
    auto answer = [this](const std::string& text, bool accept) {
        modals.Add([text, accept](QWidget& modal) {
            auto& dialog = static_cast<QInputDialog&>(modal);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rename browser"));
            EXPECT_EQ(dialog.labelText(), QStringLiteral("Enter new name (blank=default):"));
            dialog.setTextValue(QString::fromStdString(text));
            accept ? dialog.accept() : dialog.reject();
        });
        host->miRenameClick();
    };
    answer("Jingles", true);
    EXPECT_EQ(PageCaption(0), QStringLiteral("Jingles"));
    // The saved element carries a Caption only for a custom name, so the attribute tells a renamed
    // pane from one that shows its kind's name.
    EXPECT_EQ(host->Browser(0)->SaveToXML(XmlDocument::Create()).GetAttribute("Caption"), "Jingles");
    answer("Ignored", false);
    EXPECT_EQ(PageCaption(0), QStringLiteral("Jingles"));
    // An accepted blank differs from a cancel: it drops "Jingles", the kind's "Clock" returns and
    // the saved Caption disappears.
    answer("", true);
    EXPECT_EQ(PageCaption(0), QStringLiteral("Clock"));
    EXPECT_FALSE(host->Browser(0)->SaveToXML(XmlDocument::Create()).HasAttribute("Caption"));
    EXPECT_TRUE(modals.AllUsed());
}

TEST_P(BrowserHostTest, AHotFolderWithoutAFolderKindRaises) {
    // Set before Start, which starts the instance. Without these two classes no registered kind
    // can open a folder, though the hot folder itself is still configured.
    afterLibraries = [] {
        TKnownClasses::Remove("TDirectoryBrowserForm");
        TKnownClasses::Remove("TDirectoryTreeBrowserForm");
    };
    Start("", "[HotDirs]\nItem0=/srv/music");
    RegisterBrowserKinds();
    MakeHost();
    // A try block rather than EXPECT_THROW, because the exact message is checked too.
    try {
        host->HotFolderClick("/srv/music");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No directory browser class found.");
    }
    // The failed click must not leave a page behind.
    EXPECT_EQ(host->BrowserCount(), 0);
}

TEST_P(BrowserHostTest, TheDesktopHoldsThePanesOnlyWhereTheOptionsAllow) {
    Start();
    // The table holds all eight combinations. The deciding option depends on how the desktop is
    // saved: as a template SaveWithTemplate counts, otherwise SaveWithDesktop. With desktop on and
    // template off, for example, a normal save writes the panes and a template save does not.
    struct Case {
        bool withDesktop, withTemplate, asTemplate, written;
    };
    for (const Case& c : {Case{true, true, false, true}, Case{true, true, true, true},
                          Case{true, false, false, true}, Case{true, false, true, false},
                          Case{false, true, false, false}, Case{false, true, true, true},
                          Case{false, false, false, false}, Case{false, false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.withDesktop) + std::to_string(c.withTemplate) + std::to_string(c.asTemplate));
        IConfiguration& config = *instance->GetConfig();
        config.WriteOnOff(ccGUI, "Browser", "SaveWithDesktop", c.withDesktop);
        config.WriteOnOff(ccGUI, "Browser", "SaveWithTemplate", c.withTemplate);
        MakeHost();
        // MakeHost has unplugged the previous host, so each new one must be plugged in again to
        // take part in the save.
        Plug();
        host->AddBrowser(Kind("ClockBrowser")->CreateBrowser(Inst()));
        host->AddBrowser(Kind("RecycleBinBrowser")->CreateBrowser(Inst()));
        // Adding left page 1 active; going back to 0 makes the saved ActivePage differ from what
        // adding alone would give.
        host->SetActivePageIndex(0);
        TRef<XmlDocument> document = XmlDocument::Create();
        XmlElement root = Engine().SaveAsXML(document, c.asTemplate);
        XmlElement browsers = root.FirstChild("Browsers");
        // An absent child converts to false. The assertion also ends the test on a mismatch,
        // before the attributes of an absent element are read.
        ASSERT_EQ(static_cast<bool>(browsers), c.written);
        if (c.written) {
            EXPECT_EQ(browsers.GetAttribute("ActivePage"), "0");
            ASSERT_EQ(browsers.ChildElements().size(), 2u);
            // Panes are saved in page order, each as an element named after its class ID.
            EXPECT_EQ(browsers.ChildElements()[1].NodeName(), "RecycleBinBrowser");
        }
    }
}

TEST_P(BrowserHostTest, ADesktopRoundTripRestoresThePanesAndTheActiveOne) {
    // Both options are off so that a new desktop ends up empty; a kept pane or an automatic
    // recycle bin would blur what the load restores.
    Start("KeepOpen=off\nAlwaysShowRecycleBin=off");
    const std::string music = folder.File("music");
    std::filesystem::create_directories(music);
    const std::string m3u = folder.File("list.m3u");
    WriteBytes(m3u, "");
    MakeHost();
    Plug();
    host->HotFolderClick(music);
    host->Browser(0)->SetCustomCaption("Songs");
    host->AddBrowser(Kind("ClockBrowser")->CreateBrowser(Inst()));
    // This kind is made from an element that names its file, so no file dialog opens.
    TRef<XmlDocument> fileDoc = XmlDocument::Create();
    XmlElement fileElement = fileDoc->CreateElement("PlaylistFileBrowser");
    fileElement.SetAttribute("Filename", m3u);
    host->AddBrowser(Kind("PlaylistFileBrowser")->CreateBrowserFromXML(Inst(), fileElement));
    // The middle page is chosen because neither the first nor the last added page could pass for
    // it after loading.
    host->SetActivePageIndex(1);
    const std::string desktop = folder.File("one.kvd");
    Engine().SaveDesktopAs(desktop);

    // Emptying the host first proves that the panes checked below come from the file and are not
    // left over.
    Engine().NewDesktop();
    EXPECT_EQ(host->BrowserCount(), 0);
    Engine().LoadDesktop(desktop);
    EXPECT_EQ(PaneKinds(), (std::vector<std::string>{"DirectoryBrowser", "ClockBrowser", "PlaylistFileBrowser"}));
    EXPECT_EQ(host->Browser(0)->GetCaption(), "Songs");
    EXPECT_EQ(static_cast<TBaseDirectoryBrowserForm*>(host->Browser(0))->Directory(), music);
    EXPECT_EQ(host->Browser(2)->SaveToXML(fileDoc).GetAttribute("Filename"), m3u);
    EXPECT_EQ(host->GetActivePageIndex(), 1);
    EXPECT_EQ(PageCaption(0), QStringLiteral("Songs"));

    // Without "Browsers" the panes stay; an active page beyond them and unknown kinds are ignored.
    LoadDesktopText("<Desktop/>");
    EXPECT_EQ(host->BrowserCount(), 3);
    LoadDesktopText("<Desktop><Browsers ActivePage=\"7\"><ClockBrowser/><FooBrowser/>"
                    "<LEDClockBrowser Caption=\"Big\"/><RecycleBinBrowser/></Browsers></Desktop>");
    // Three of the four elements are known kinds. FooBrowser leaves no gap, so the LED clock gets
    // index 1 and the recycle bin index 2, while page 7 lies beyond the end.
    EXPECT_EQ(PaneKinds(), (std::vector<std::string>{"ClockBrowser", "LEDClockBrowser", "RecycleBinBrowser"}));
    EXPECT_EQ(host->Browser(1)->GetCaption(), "Big");
    EXPECT_EQ(host->GetActivePageIndex(), 2); // the last one added stays active
}

TEST_P(BrowserHostTest, ANewDesktopClosesThePanesUnlessKeptAndTheRecycleBinAlwaysShows) {
    Start();
    struct Case {
        bool keepOpen, alwaysRecycleBin;
        std::vector<std::string> afterNew, afterLoad;
    };
    // The columns are KeepOpen, AlwaysShowRecycleBin, the panes after a new desktop and those
    // after a load. KeepOpen matters only for the new desktop: in the second case both clocks
    // survive it, yet the load replaces them with its single clock. The recycle bin of the third
    // case is added in both steps, behind the loaded pane.
    const Case cases[] = {
        {false, false, {}, {"ClockBrowser"}},
        {true, false, {"ClockBrowser", "LEDClockBrowser"}, {"ClockBrowser"}},
        {false, true, {"RecycleBinBrowser"}, {"ClockBrowser", "RecycleBinBrowser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keepOpen) + std::to_string(c.alwaysRecycleBin));
        IConfiguration& config = *instance->GetConfig();
        config.WriteOnOff(ccGUI, "Browser", "KeepOpen", c.keepOpen);
        config.WriteOnOff(ccGUI, "Browser", "AlwaysShowRecycleBin", c.alwaysRecycleBin);
        MakeHost();
        Plug();
        host->AddBrowser(Kind("ClockBrowser")->CreateBrowser(Inst()));
        host->AddBrowser(Kind("LEDClockBrowser")->CreateBrowser(Inst()));
        Engine().NewDesktop();
        EXPECT_EQ(PaneKinds(), c.afterNew);
        // The loaded desktop names no recycle bin, so one that appears afterwards comes from the
        // option.
        LoadDesktopText("<Desktop><Browsers><ClockBrowser/></Browsers></Desktop>");
        EXPECT_EQ(PaneKinds(), c.afterLoad);
    }
}

TEST_P(BrowserHostTest, TheBrowserCommandWrapsThePagesAndMovesTheActivePanesFocus) {
    Start();
    const std::string music = MakeMusicFolder();
    MakeHost();
    // With no pages there is nothing to wrap to, and the active index stays -1.
    Command("BROWSER NEXT");
    EXPECT_EQ(host->GetActivePageIndex(), -1);
    host->AddBrowser(Kind("ClockBrowser")->CreateBrowser(Inst()));
    host->AddBrowser(Kind("LEDClockBrowser")->CreateBrowser(Inst()));
    host->HotFolderClick(music);
    auto& pane = static_cast<TBaseDirectoryBrowserForm&>(*host->Browser(2));
    // The pane fills while events are processed, so the test waits for its five paths; the cursor
    // steps at the end need rows to move through.
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
    // From a remote, through the remote controller and the host's queue.
    instance->GetRemoteController()->ExecuteCommand("BROWSER NEXT");
    // The folder pane at index 2 was added last and is active, so NEXT wraps to 0. The command
    // passes through a queue, so the result has to be awaited, unlike with Command, which acts at
    // once.
    EXPECT_TRUE(ProcessEventsUntil([&] { return host->GetActivePageIndex() == 0; }));
    struct Step {
        std::string command;
        int active;
    };
    // Starting from page 0, PREVIOUS wraps to 2, then goes to 1, and NEXT returns to 2. FOCUS
    // changes no page. Ending on 2 matters, because the cursor commands go to the active pane,
    // which must be the folder one.
    for (const Step& step : {Step{"BROWSER PREVIOUS", 2}, Step{"BROWSER PREVIOUS", 1},
                             Step{"BROWSER NEXT", 2}, Step{"BROWSER FOCUS", 2}}) {
        SCOPED_TRACE(step.command);
        Command(step.command);
        EXPECT_EQ(host->GetActivePageIndex(), step.active);
    }
    QTreeView& tree = *pane.Tree();
    // Gives the cursor a known start at row 0; two steps down and one up then end at row 1.
    tree.setCurrentIndex(tree.model()->index(0, 0, tree.rootIndex()));
    Command("BROWSER CURSOR DOWN");
    EXPECT_EQ(tree.currentIndex().row(), 1);
    Command("BROWSER CURSOR DOWN");
    EXPECT_EQ(tree.currentIndex().row(), 2);
    Command("BROWSER CURSOR UP");
    EXPECT_EQ(tree.currentIndex().row(), 1);
}

TEST_P(BrowserHostTest, TheToolbarFollowsTheSkinKeys) {
    Start();
    struct Case {
        bool visible, toolbarShowClose, toolbarShowAdd, browserShowAdd;
    };
    // One case has every key on, and each of the others turns off a single key. ShowAdd of the
    // Browser section stays on throughout, so the third case shows it overriding the toolbar
    // section's off.
    for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, true},
                          Case{true, true, false, true}, Case{false, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.visible) + std::to_string(c.toolbarShowClose) +
                     std::to_string(c.toolbarShowAdd));
        IConfiguration& config = *instance->GetConfig();
        config.WriteOnOff("skin", "BrowserToolbar", "Visible", c.visible);
        config.WriteOnOff("skin", "BrowserToolbar", "ShowClose", c.toolbarShowClose);
        config.WriteOnOff("skin", "BrowserToolbar", "ShowAdd", c.toolbarShowAdd);
        // The later section wins.
        config.WriteOnOff("skin", "Browser", "ShowAdd", c.browserShowAdd);
        MakeHost();
        EXPECT_EQ(host->ToolBar()->isVisible(), c.visible);
        // This asks the action and not its button on screen, so it can still be true in the last
        // case, where the toolbar as a whole is hidden.
        EXPECT_EQ(host->CloseAction()->isVisible(), c.toolbarShowClose);
        EXPECT_TRUE(host->AddAction()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, BrowserHostTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& look) {
                             // Names the runs by look, so a failure reads "Old" or "New" instead
                             // of a parameter index.
                             return look.param ? std::string("Old") : std::string("New");
                         });

// The new look alone: its colours, its splitter and its picture.
class NewBrowserHostTest : public BrowserFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The host goes before the base class takes down the instance it was built on. These tests
    // plug it into no engine, so there is nothing to unplug.
    void TearDown() override {
        host.reset();
        BrowserFixture::TearDown();
    }
    std::unique_ptr<TNewBrowserHostForm> host;
};

TEST_P(NewBrowserHostTest, TheActiveButtonTakesTheSelectedColourAndOnlyResizablePanesSplit) {
    const bool resizable = GetParam();
    Playlists(1, 1);
    Config("gui", std::string("[Browser]\nResizablePanes=") + (resizable ? "on" : "off"));
    // Both ends of each gradient have the same colour, which makes the fill flat, so a single
    // pixel can be compared exactly.
    Config("skin", "[Browser]\nButtonSelectedColorFrom=$00C000\nButtonSelectedColorTo=$00C000\n"
                   "ButtonColorFrom=$C0C0C0\nButtonColorTo=$C0C0C0");
    StartInstance();
    host = std::make_unique<TNewBrowserHostForm>(nullptr, Inst());
    host->FormCreate();
    host->resize(260, 520);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    const std::string music = MakeMusicFolder();
    host->HotFolderClick(music);
    host->AddBrowser(Kind("LEDClockBrowser")->CreateBrowser(Inst()));
    host->AddBrowser(Kind("RecycleBinBrowser")->CreateBrowser(Inst()));
    // Selects the middle of three pages, so that the selected colour has an unselected button on
    // either side.
    host->SetActivePageIndex(1);
    QApplication::processEvents();
    TBrowserNavigationPane& pane = *host->NavigationPane();
    // The splitter may be null when panes are not resizable, so the pointer is tested before its
    // visibility.
    EXPECT_EQ(pane.Splitter() != nullptr && pane.Splitter()->isVisible(), resizable);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage image = pane.PageButton(i)->grab().toImage();
        // Samples a pixel near the top right corner of each button; only button 1, the active one,
        // may be green.
        EXPECT_EQ(image.pixelColor(image.width() - 3, 2), i == 1 ? QColor(0, 0xC0, 0) : QColor(0xC0, 0xC0, 0xC0));
    }
    // The tooltip carries the full path of the folder pane.
    EXPECT_EQ(pane.PageButton(0)->toolTip().toStdString(), music);
    // The picture is saved in just one of the two runs, as both would write the same file. mkpath
    // also creates missing parent folders and accepts an existing one.
    if (!resizable) {
        QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR));
        EXPECT_TRUE(host->grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/browser_host.png")));
    }
}

// Bool() runs the test with false and with true, here fixed and resizable panes.
INSTANTIATE_TEST_SUITE_P(Splitter, NewBrowserHostTest, ::testing::Bool());

} // namespace
} // namespace kestrova::test
