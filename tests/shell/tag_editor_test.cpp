// The tag editor of the mode "tag", started by its real start sequence on an instance wired by
// the program's registrations: its browser panes kept in "KestrovaTag.kvb", the item dialog shown
// in its right panel, tags written without a playout, and its window position.

#include "main_form_fixture.h"
#include "core/contracts/factory.h"
#include "core/contracts/remote_controller.h"
#include "editors/edit_playlist_item_form.h"
#include "gui/views/text_playlist_tree_view.h"
#include "shell/browser_host/base_browser_host.h"
#include "shell/tag_files_form.h"
#include "support/file_size_limit.h"
#include "support/view_drag_events.h"
#include "window/browsers/directory_browser.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <optional>

namespace kestrova::test {
namespace {

// HOME (and the XDG config folder) point into the test's folder while a test runs.
class TTagHomeScope {
public:
    // Notes the old values before changing anything. XDG_CONFIG_HOME is set as well, because a
    // value from the outside would take precedence over the .config folder below HOME. Code that
    // reads the variables must run after this.
    TTagHomeScope(const std::string& home) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    // A variable that did not exist before is removed again, not set to an empty text, since the
    // two are different states for whoever reads it.
    ~TTagHomeScope() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Name and former value of each variable; no value means that it was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Gives each test its own root folder, home folder and instance. A test prepares files or log
// entries, calls RunTagEditor with the checks to make while the window is open, and then looks at
// what closing left behind: the state file, the configuration and the log. Calling RunTagEditor
// twice in one test stands for two program starts on the same root folder.
class TagEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Root() + "config");
        std::filesystem::create_directories(Desktop());
        std::filesystem::create_directories(Home() + "/.config");
        // The desktop folder gets a name other than the usual one, with a letter outside ASCII.
        // The editor finds it only by reading this file, replacing $HOME and keeping the UTF-8
        // bytes as they are.
        WriteBytes(Home() + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
        // Both entries name NOAUDIO before the instance starts, as the item dialog begins to play
        // as soon as it shows.
        WriteBytes(Root() + "config/devices.ini", "[Playback]\nPFL=NOAUDIO\nCueEditor=NOAUDIO\n");
        // The environment has to be switched before the instance is created, so that nothing it
        // starts sees the real home folder.
        m_home.emplace(Home());
        RegisterProgramLibraries(catalogue);
        instance = TInstanceData::Create<TKestrovaInstance>(Root(), "tag", catalogue);
        instance->Initialize();
    }
    void TearDown() override {
        // The creator is registered globally and RunTagEditor leaves its own there, with the body
        // of this test inside. Putting the regular one back keeps it from reaching the next test.
        SetMainFormCreator(mfTag, CreateTagFilesForm);
        // The instance can still be null here if SetUp stopped early.
        if (instance)
            instance->Finalize();
        instance = nullptr;
        // Last, so that the instance is finalized while HOME still points into the test's folder.
        m_home.reset();
    }

    // Ends in a slash, so names are appended to it directly. Home() has none and needs one in
    // between.
    std::string Root() const { return folder.File("root/"); }
    std::string Home() const { return folder.File("home"); }
    std::string Desktop() const { return Home() + "/Arbeitsfläche"; }
    std::string StateFile() const { return Root() + "KestrovaTag.kvb"; }

    // The "tag" start sequence; body runs once the window shows, then the window closes.
    void RunTagEditor(const std::function<void(TTagFilesForm&)>& body) {
        // The mode gets its main window from the registered creator, so replacing that is how the
        // test gets hold of the form. The body is captured by value because the registration
        // outlives this call.
        SetMainFormCreator(mfTag, [body]() -> QWidget* {
            auto* form = static_cast<TTagFilesForm*>(CreateTagFilesForm());
            // Turns null when the form is deleted, which can happen before the timer fires or
            // while the body runs. That is why it is tested again before the close.
            QPointer<TTagFilesForm> guarded = form;
            // Runs on the first turn of the event loop, after the creator has returned. With the
            // form as context the timer is dropped if the form goes first.
            QTimer::singleShot(0, form, [guarded, body] {
                if (!guarded)
                    return;
                // Handles what showing the window has queued, so the body finds it laid out.
                QApplication::processEvents();
                body(*guarded);
                // Closing ends the run. An ASSERT that fails in the body leaves only the body, so
                // the window is still closed here.
                if (guarded && guarded->isVisible())
                    guarded->close();
            });
            return form;
        });
        TRef<IMainWindowClass> mode =
            Supports<IMainWindowClass>(TKnownClasses::Create(TTagMainWindowClass::kClassName));
        // Leaves only this helper when it fails; the test itself carries on after the call.
        ASSERT_TRUE(mode) << "the mode \"tag\" is not known by name";
        // Comes back only after the window has closed, which the tests rely on when they read the
        // state file and the configuration right after.
        mode->Run(TInstanceRef(instance.get()));
    }

    // A stereo MP3 of a second, made by sox and lame.
    std::string MakeTagMP3(const std::string& name) {
        const std::string wav = folder.File(name + ".wav");
        const std::string mp3 = folder.File(name + ".mp3");
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        // The path comes back even when a tool failed, with the test already marked as failed.
        // Quoting matters: one test passes a name with a space.
        EXPECT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " synth 1 sine 440 vol 0.1 2>&1").exitCode,
                  0);
        EXPECT_EQ(RunTool("lame --quiet -b 64 " + ShellQuote(wav) + " " + ShellQuote(mp3) + " 2>&1").exitCode, 0);
        return mp3;
    }
    TRef<IPlaylist> PlaylistOf(const std::vector<std::string>& files) {
        TRef<IPlaylist> playlist = instance->GetFactory()->CreatePlaylist();
        // Each file goes in at the current count, that is at the end, so the playlist keeps the
        // order of the list and its item 0 is the first file.
        for (const std::string& file : files)
            playlist->InsertFile(playlist->GetCount(), file, TFileImportTasks{});
        return playlist;
    }

    // Gives null when the pane is of another kind, so the tests check the result before using it.
    static TDirectoryTreeBrowserForm* TreePane(TTagFilesForm& form, int index) {
        return dynamic_cast<TDirectoryTreeBrowserForm*>(form.BrowserHost()->Browser(index));
    }
    // The dialogs open now that are not on their way out.
    static int OpenItemDialogs() {
        int count = 0;
        // A replaced dialog may stay in the list for a while after its release, so the plain
        // length of the list could be too high.
        for (TEditPlaylistItemForm* dialog : TEditPlaylistItemForm::OpenDialogs())
            count += dialog->IsReleased() ? 0 : 1;
        return count;
    }
    // Several rounds, because handling one event may queue the next.
    static void SettleTag() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    TModalAnswers modals;

private:
    // Optional so that it can begin in SetUp, once the home folder exists, and end in TearDown
    // after the instance.
    std::optional<TTagHomeScope> m_home;
};

TEST_F(TagEditorTest, TheFirstStartShowsTheDesktopTreeAndTheNextStartTheSavedPanes) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(TTagFilesForm::DesktopFolder(), Desktop());
    // There is no state file yet, so the single pane is the default one.
    RunTagEditor([&](TTagFilesForm& form) {
        ASSERT_EQ(form.BrowserHost()->BrowserCount(), 1);
        TDirectoryTreeBrowserForm* pane = TreePane(form, 0);
        ASSERT_TRUE(pane) << "a directory tree pane";
        EXPECT_EQ(pane->Directory(), Desktop());
        EXPECT_TRUE(form.BrowserPanel()->isAncestorOf(form.BrowserHost()));
    });
    // Written while the window closed; nothing in the body asked for it.
    ASSERT_TRUE(std::filesystem::exists(StateFile()));
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(StateFile()) + " 2>&1").exitCode, 0);
    TRef<XmlDocument> saved = LoadXMLFile(StateFile());
    EXPECT_EQ(saved->DocumentElement().NodeName(), "Browsers");
    ASSERT_EQ(saved->DocumentElement().ChildElements().size(), 1u);
    EXPECT_EQ(saved->DocumentElement().GetAttribute("ActivePage"), "0");
    // A line break and two spaces before a tag occur only when child elements are indented.
    EXPECT_NE(ReadBytes(StateFile()).find("\n  <"), std::string::npos) << "written with indentation";

    RunTagEditor([&](TTagFilesForm& form) {
        ASSERT_EQ(form.BrowserHost()->BrowserCount(), 1);
        ASSERT_TRUE(TreePane(form, 0));
        EXPECT_EQ(TreePane(form, 0)->Directory(), Desktop());
        EXPECT_EQ(form.BrowserHost()->GetActivePageIndex(), 0);
    });
    EXPECT_TRUE(modals.Texts().empty());
}

TEST_F(TagEditorTest, AStateFileThatIsNoXmlGivesTheDesktopTreeSilently) {
    WriteBytes(StateFile(), "this is { not xml");
    RunTagEditor([&](TTagFilesForm& form) {
        ASSERT_EQ(form.BrowserHost()->BrowserCount(), 1);
        ASSERT_TRUE(TreePane(form, 0));
        EXPECT_EQ(TreePane(form, 0)->Directory(), Desktop());
    });
    // The text after << is evaluated only if the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(modals.Texts().empty()) << modals.Texts().front();
}

TEST_F(TagEditorTest, TheHostsRequestShowsTheFirstItemPreListeningAndASecondReplacesIt) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame");
    const std::string first = MakeTagMP3("first");
    const std::string second = MakeTagMP3("second");
    RunTagEditor([&](TTagFilesForm& form) {
        TBaseBrowserHostForm& host = *form.BrowserHost();
        // The form fills in this callback. The test calls it as the host would, so it must be set
        // first.
        ASSERT_TRUE(host.OnInsertItems);
        host.OnInsertItems(host, PlaylistOf({first, second}), 0);
        SettleTag();
        TEditPlaylistItemForm* dialog = form.ItemDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Mode(), TEditPlaylistItemForm::emExtraPFL);
        EXPECT_EQ(dialog->parentWidget(), form.RightPanel());
        EXPECT_FALSE(dialog->isWindow()) << "embedded without its border";
        // Counted from the corner of the right panel, as the dialog is a child widget there and
        // not a window.
        EXPECT_EQ(dialog->pos(), QPoint(0, 0));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(OpenItemDialogs(), 1);
        EXPECT_NE(dialog->CallerItem()->GetTitle().find("first"), std::string::npos)
            << dialog->CallerItem()->GetTitle();
        ASSERT_TRUE(dialog->SourceControl()) << "pre-listening";
        EXPECT_EQ(dialog->SourceControl()->GetState(), scsPlaying);

        // Asks again while the first dialog is still open and playing.
        host.OnInsertItems(host, PlaylistOf({second}), 0);
        SettleTag();
        EXPECT_EQ(OpenItemDialogs(), 1);
        // Stricter than the line before: the former dialog must be gone from the list, not just
        // released.
        ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
        ASSERT_TRUE(form.ItemDialog());
        EXPECT_NE(form.ItemDialog()->CallerItem()->GetTitle().find("second"), std::string::npos);
    });
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty()) << "freed with the window";
}

TEST_F(TagEditorTest, APlaylistDroppedOnTheRightPanelShowsItsFirstItem) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame");
    const std::string file = MakeTagMP3("dropped");
    RunTagEditor([&](TTagFilesForm& form) {
        TRef<IPlaylist> playlist = PlaylistOf({file});
        TTextPlaylistTreeView source(nullptr, TInstanceRef(instance.get()), playlist);
        // A real playlist view supplies the data, so it has the same form as in a drag by mouse.
        // The events are then sent to the panel directly, without moving a pointer.
        source.selectAll();
        std::unique_ptr<QMimeData> data(source.CreateDragMimeData());
        ASSERT_TRUE(data);
        const QPoint spot(10, 10);
        // The event only points to the data and doesn't own it, so the data has to live until the
        // drop has been handled.
        QDragEnterEvent enter(spot, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.RightPanel(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(spot), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.RightPanel(), &drop);
        SettleTag();
        ASSERT_TRUE(form.ItemDialog());
        EXPECT_NE(form.ItemDialog()->CallerItem()->GetTitle().find("dropped"), std::string::npos);

        // Data of no view of the program is refused.
        QMimeData foreign;
        // A plain text with the path of an MP3 must not be enough to be taken.
        foreign.setText(QStringLiteral("/tmp/elsewhere.mp3"));
        QDragEnterEvent refused(spot, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.RightPanel(), &refused);
        EXPECT_FALSE(refused.isAccepted());
    });
}

TEST_F(TagEditorTest, AChangedTitleIsWrittenToTheFilesTagWithoutAPlayout) {
    // mid3v2 comes with the system python's mutagen, which reads the tag back.
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "mid3v2");
    const std::string file = MakeTagMP3("tagged");
    RunTagEditor([&](TTagFilesForm& form) {
        form.BrowserHost()->OnInsertItems(*form.BrowserHost(), PlaylistOf({file}), 0);
        SettleTag();
        TEditPlaylistItemForm* dialog = form.ItemDialog();
        ASSERT_TRUE(dialog);
        auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("edTitle"));
        ASSERT_TRUE(title);
        // Brings the first page to the front so that the title field can take the keys.
        dialog->pcMain->setCurrentIndex(0);
        // Typing then replaces the old title instead of adding to it.
        title->selectAll();
        QTest::keyClicks(title, "Morning Edition");
        instance->GetRemoteController()->ExecuteCommand("EXTRAPFL SAVE TAG");
        // Repeated until the tag can be read, since the file may be written after the command
        // returns. TIT2 is the title frame of ID3, and the line break comes from print. Errors are
        // discarded because an early try may find no tag yet.
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return RunTool("/usr/bin/python3 -c " +
                           ShellQuote("import sys,mutagen; print(mutagen.File(sys.argv[1])['TIT2'])") + " " +
                           ShellQuote(file) + " 2>/dev/null")
                       .output == "Morning Edition\n";
        }));
    });
}

TEST_F(TagEditorTest, ErrorsLoggedBeforeTheWindowAreAnnouncedWithTheLogViewer) {
    // Both are logged before the window exists, hence the "2 error(s)" expected at the end.
    instance->GetLogger()->SystemLog(lcError, "first start-up fault");
    instance->GetLogger()->SystemLog(lcError, "second start-up fault");
    // Answers are used in order: the first presses a button of the announcement, the second closes
    // the window that follows it.
    modals.Add(PressButton(0));
    modals.Add([](QWidget& modal) { modal.close(); });
    // The body waits for both answers, otherwise the window would be closed before the dialogs had
    // their turn.
    RunTagEditor([&](TTagFilesForm&) { EXPECT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); })); });
    ASSERT_EQ(modals.Texts().size(), 2u);
    EXPECT_EQ(modals.Texts()[0], "2 error(s) occured during initialization.");
}

TEST_F(TagEditorTest, AStateFileThatCannotBeWrittenIsLoggedAndTheOldOneStaysWhole) {
    // A first run leaves a complete state file, the one that has to survive.
    RunTagEditor([](TTagFilesForm&) {});
    const std::string before = ReadBytes(StateFile());
    ASSERT_FALSE(before.empty());
    bool limited = false;
    RunTagEditor([&](TTagFilesForm& form) {
        // A second pane makes the new state larger than the limit lets through.
        form.BrowserHost()->HotFolderClick("+" + Home());
        ASSERT_EQ(form.BrowserHost()->BrowserCount(), 2);
        // Shared because it must outlive the body: the state is written while the window closes,
        // after the body has returned. The connection below holds the last reference.
        auto limit = std::make_shared<TFileSizeLimit>(16);
        limited = limit->Set();
        // Lifted once the window is gone.
        QObject::connect(&form, &QObject::destroyed, [limit]() mutable { limit.reset(); });
    });
    // Without the limit the save would succeed and the checks below would mean nothing. This also
    // catches a body that stopped at the pane count.
    ASSERT_TRUE(limited);
    EXPECT_EQ(ReadBytes(StateFile()), before) << "the former file is left whole";
    bool logged = false;
    TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
    {
        // One bracket spans the whole loop, so the count and the items are read from the list in
        // one go, and it ends before the checks.
        TReadBracket bracket(entries.get());
        for (int32_t i = 0; i < entries->GetCount(); ++i)
            if (entries->GetItem(i)->GetCategory() == lcError &&
                entries->GetItem(i)->GetMessage().find("KestrovaTag.kvb") != std::string::npos)
                logged = true;
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(instance->GetConfig()->SectionExists("position", "TagMain")) << "the tear-down went on";
}

TEST_F(TagEditorTest, TheWindowPositionIsKeptAndAppliedAtTheNextStart) {
    RunTagEditor([](TTagFilesForm& form) {
        EXPECT_FALSE(form.isMaximized()) << "not maximised by default";
        // Values unlike the default, so that finding them at the next start shows they were
        // stored.
        form.setGeometry(60, 70, 900, 640);
    });
    EXPECT_EQ(instance->GetConfig()->ReadInteger("position", "TagMain", "Width", 0), 900);
    RunTagEditor([](TTagFilesForm& form) {
        EXPECT_EQ(form.size(), QSize(900, 640));
        EXPECT_EQ(form.geometry().topLeft(), QPoint(60, 70));
    });
}

TEST_F(TagEditorTest, Screenshot) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame");
    const std::string file = MakeTagMP3("Morning Show");
    RunTagEditor([&](TTagFilesForm& form) {
        form.resize(1100, 700);
        form.BrowserHost()->OnInsertItems(*form.BrowserHost(), PlaylistOf({file}), 0);
        SettleTag();
        ASSERT_TRUE(form.ItemDialog());
        // Saving a picture doesn't create missing folders.
        std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
        EXPECT_TRUE(form.grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/tag_editor.png")));
    });
}

} // namespace
} // namespace kestrova::test
