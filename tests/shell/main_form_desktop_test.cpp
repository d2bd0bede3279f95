// The main window's desktops and its closing: the caption, the question before a desktop is left,
// New, the default template, a broken desktop, what the first show opens and starts, and the
// questions and order of closing.

#include "core/contracts/log_entry.h"
#include "core/contracts/playback_control.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/remote_controller.h"
#include "core/standard_action_list.h"
#include "gui/config/password_check.h"
#include "main_form_fixture.h"
#include "playout/playback_control.h"
#include "playout/string_actions.h"
#include "shell/system_log_viewer.h"
#include "support/message_recorder.h"
#include "window/playback_form.h"

#include <QFileDialog>

#include <algorithm>
#include <QLineEdit>

namespace kestrova::test {
namespace {

// Chooses the file in a file dialog of the program's.
TModalAnswer ChooseFile(const std::string& file, QString* title = nullptr) {
    // The returned answer runs later, when the dialog is open, so the string that title points to
    // must still exist then.
    return [file, title](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_TRUE(dialog) << "not a file dialog";
        if (title)
            *title = dialog->windowTitle();
        const std::filesystem::path path(file);
        dialog->setDirectory(QString::fromStdString(path.parent_path().string()));
        dialog->selectFile(QString::fromStdString(path.filename().string()));
        // The full path is typed into the name field after the selection, so the result does not
        // depend on selectFile, which may not take a name that does not exist yet.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QString::fromStdString(file));
        // Accepting is queued so that this answer returns first and the dialog closes from its own
        // event loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        // A dialog that refuses the name must not hang the test.
        QTimer::singleShot(3000, dialog, [dialog] {
            // The timer has the dialog as its context object, so it does not fire once the dialog
            // has been destroyed. Rejecting ends the modal loop, and the recorded failure tells
            // why.
            ADD_FAILURE() << "the file dialog stayed open";
            dialog->reject();
        });
    };
}

// Fits only modal windows that derive from QDialog, as the cast is not checked. Rejecting also
// serves for the password dialog in the closing tests.
TModalAnswer CancelDialog(QString* title = nullptr) {
    return [title](QWidget& modal) {
        if (title)
            *title = modal.windowTitle();
        static_cast<QDialog&>(modal).reject();
    };
}

// Records the messages of the given types that any queue of the process gets, the broadcasts too.
class TMainFormMessageTap {
public:
    TMainFormMessageTap(const TInstanceRef& instance, std::vector<std::string> types)
        : m_types(std::move(types)), m_queue(instance, nullptr) {
        // With catch-all the queue hands over whatever it gets, and the handler keeps the listed
        // types only. A test can therefore wait for an exact number of records without counting
        // unrelated messages.
        m_queue.SetCatchAll(true);
        m_queue.SetOnMessage([this](const TMessageRef& m) {
            if (std::find(m_types.begin(), m_types.end(), m->GetMessageType()) != m_types.end())
                recorder.Record(m);
        });
    }
    // The records may hold objects that hold the instance.
    ~TMainFormMessageTap() { recorder.Clear(); }

    // Declared before the queue and so destroyed after it: the queue's handler writes to the
    // recorder and must not outlive it.
    TRecorder recorder;

private:
    std::vector<std::string> m_types;
    TDefaultMessageQueue m_queue;
};

class MainFormDesktopTest : public MainWindowFixture {
protected:
    // The standard list holds one action that hands the command to the command routing.
    void SaveCommandAction(TStandardActionList list, const std::string& command) {
        // The command is appended to the stored list and the list is saved again, so actions
        // already in it stay. Call this before the window runs, since the window reads the list.
        const TInstanceRef inst(instance.get());
        TRef<IActionList> actions = LoadStandardActionList(inst, list);
        auto action = New<TExecuteCommandAction>(inst);
        action->SetData(command);
        actions->Add(TRef<IInterface>(static_cast<IAction*>(action.get())));
        SaveStandardActionList(inst, list, actions);
    }
    // Wraps the control owned by the playlist window in a counted reference. The index counts from
    // 0 and must be below the window's playlist count.
    TRef<TPlaybackControl> Control(TAutoMainForm& form, int index) {
        return TRef<TPlaybackControl>(&form.PlaylistWindow(index)->Control());
    }
    void AddDummy(TAutoMainForm& form, int playlist) {
        TRef<IDummyPlaylistItem> item = instance->GetFactory()->CreateDummyPlaylistItem();
        item->SetTitle("dummy");
        Control(form, playlist)->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.get())));
    }
    std::string ToneFile() {
        const std::string file = folder.File("tone.wav");
        // The tone is made once per folder and then reused. It lasts 30 seconds so that a player
        // is still busy with it when the test closes the window.
        if (!std::filesystem::exists(file)) {
            EXPECT_EQ(RunTool("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(file) +
                              " synth 30 sine 440 vol 0.25 2>&1").exitCode, 0);
        }
        return file;
    }
};

TEST_F(MainFormDesktopTest, TheCaptionNamesTheDesktopAndFollowsTheEngine) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Kestrova - (untitled)"));
        const std::string desk = Root() + "desk.kvd";
        // Save As opens its dialog inside acSaveAsExecute, so the answer has to be queued
        // beforehand.
        modals.Add(ChooseFile(desk));
        EXPECT_TRUE(form.acSaveAsExecute());
        EXPECT_EQ(form.windowTitle().toStdString(), "Kestrova - " + desk);
        // A change the window did not make: the engine's message brings the caption along.
        const std::string other = Root() + "other.kvd";
        form.Engine().SaveDesktopAs(other);
        EXPECT_TRUE(ProcessEventsUntil([&] { return form.windowTitle().toStdString() == "Kestrova - " + other; }))
            << form.windowTitle().toStdString();
    });
}

TEST_F(MainFormDesktopTest, AFullCaptionWins) {
    Playlists(1, 1);
    Config("gui", "[MainWindow]\nFullCaption=Studio 2 on air");
    RunMainWindow([](TAutoMainForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Studio 2 on air"));
        // A new desktop would normally change the caption. Settle lets the engine's message
        // arrive, so the second check shows that the fixed caption withstands it.
        form.Engine().NewDesktop();
        Settle();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Studio 2 on air"));
    });
}

// result is what QuerySaveDesktop returns, true meaning that the desktop may be left. saved tells
// whether the desktop file exists afterwards.
struct TQuerySaveRow {
    const char* name;
    bool modified;
    bool confirmation;
    bool withFile;
    int answer; // -1: no question expected
    bool result;
    bool saved;
};

class MainFormQuerySaveTest : public MainFormDesktopTest,
                              public ::testing::WithParamInterface<TQuerySaveRow> {};

TEST_P(MainFormQuerySaveTest, AsksBeforeTheDesktopIsLeft) {
    const TQuerySaveRow& row = GetParam();
    Playlists(1, 1);
    if (!row.confirmation)
        Config("gui", "[MainWindow]\nSaveConfirmation=off");
    RunMainWindow([&](TAutoMainForm& form) {
        const std::string desk = Root() + "desk.kvd";
        // Saving gives the engine a file name. The file itself is deleted again below, so if it
        // exists after the question, the question's answer must have written it.
        if (row.withFile)
            form.Engine().SaveDesktopAs(desk);
        AddDummy(form, 0);
        Settle();
        // The flag is set after Settle, so that messages caused by adding the item cannot change
        // it any more. This also lets a row state an unmodified desktop although an item was
        // added.
        form.Engine().SetModified(row.modified);
        if (row.withFile)
            std::filesystem::remove(desk);
        QString saveTitle;
        if (row.answer >= 0)
            modals.Add(PressButton(row.answer));
        // Yes without a file name leads on to Save As, which needs an answer of its own. It is
        // cancelled here, so the query returns false and nothing is written.
        if (!row.withFile && row.answer == 0)
            modals.Add(CancelDialog(&saveTitle));
        EXPECT_EQ(form.QuerySaveDesktop(), row.result);
        if (row.answer < 0) {
            EXPECT_TRUE(modals.Texts().empty());
            return;
        }
        // At least one and not exactly one, because Yes without a file opens a second dialog.
        ASSERT_GE(modals.Texts().size(), 1u);
        EXPECT_EQ(modals.Texts()[0], row.withFile ? "Save changes to " + desk + "?"
                                                  : std::string("Desktop has been modified. Save it?"));
        EXPECT_EQ(std::filesystem::exists(desk), row.saved);
        if (!row.withFile && row.answer == 0) {
            EXPECT_EQ(saveTitle, QStringLiteral("Save desktop")) << "Yes without a file opens Save As";
        }
    });
}

// Button 0 is Yes, 1 is No and 2 is Cancel. Yes and No both let the caller go on, while Cancel and
// a cancelled Save As hold it back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormQuerySaveTest,
    ::testing::Values(TQuerySaveRow{"NotModified", false, true, true, -1, true, false},
                      TQuerySaveRow{"ConfirmationOff", true, false, true, -1, true, false},
                      TQuerySaveRow{"Yes", true, true, true, 0, true, true},
                      TQuerySaveRow{"No", true, true, true, 1, true, false},
                      TQuerySaveRow{"Cancel", true, true, true, 2, false, false},
                      TQuerySaveRow{"YesWithoutFileOpensSaveAs", true, true, false, 0, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainFormDesktopTest, NewAnsweredNoEmptiesThePlaylists) {
    Playlists(2, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        AddDummy(form, 0);
        AddDummy(form, 1);
        Settle();
        form.Engine().SetModified(true);
        // Button 1 is No, so the changes are dropped without a file dialog. One question covers
        // both playlists, which the count of texts confirms.
        modals.Add(PressButton(1));
        form.tbNewClick();
        EXPECT_EQ(modals.Texts().size(), 1u);
        EXPECT_EQ(Control(form, 0)->GetCount(), 0);
        EXPECT_EQ(Control(form, 1)->GetCount(), 0);
    });
}

TEST_F(MainFormDesktopTest, TheDefaultTemplateIsSavedAfterItsQuestions) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        const std::string standard = Root() + "standard.kvt";
        // No template exists yet, so the first call asks only whether to save.
        modals.Add(PressButton(0));
        form.acSaveDesktopDefaultExecute();
        ASSERT_TRUE(std::filesystem::exists(standard));
        std::filesystem::remove(standard);
        // The written template is replaced by a known text, so that an unwanted overwrite shows.
        // The second call then needs two answers: Yes to saving and No to overwriting.
        WriteBytes(standard, "old");
        modals.Add(PressButton(0));
        modals.Add(PressButton(1));
        form.acSaveDesktopDefaultExecute();
        EXPECT_EQ(ReadBytes(standard), "old") << "No to the overwrite keeps the file";
        // The texts add up over both calls: one from the first and two from the second.
        EXPECT_EQ(modals.Texts(),
                  (std::vector<std::string>{
                      "Do you want to save the current desktop as the default template?",
                      "Do you want to save the current desktop as the default template?",
                      "The file " + standard + " exists. Overwrite it?"}));
    });
}

TEST_F(MainFormDesktopTest, ABrokenDesktopShowsItsErrorAndKeepsTheCurrentOne) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        const std::string desk = Root() + "desk.kvd";
        // A good desktop is saved first, so that there is a file name and a caption which the
        // failed opening could wrongly replace.
        form.Engine().SaveDesktopAs(desk);
        const std::string broken = Root() + "broken.kvd";
        // The text breaks off inside a tag, so it cannot be read as complete XML.
        WriteBytes(broken, "<Kestrova><PlaybackControl");
        modals.Add(PressButton(0));
        form.OpenDesktopFile(broken);
        ASSERT_EQ(modals.Texts().size(), 1u);
        EXPECT_NE(modals.Texts()[0].find("broken.kvd"), std::string::npos) << modals.Texts()[0];
        EXPECT_EQ(form.Engine().GetDesktopFilename(), desk);
        EXPECT_EQ(form.windowTitle().toStdString(), "Kestrova - " + desk);
    });
}

// --- First show -----------------------------------------------------------------------------------

TEST_F(MainFormDesktopTest, ADesktopOnTheCommandLineWinsOverTheDefaultTemplate) {
    Playlists(1, 1);
    const std::string desk = Root() + "desk.kvd";
    const std::string standard = Root() + "standard.kvt";
    // The first window only prepares the two files. The template is saved with one dummy item and
    // the desktop after a second was added, so the item count later tells which file was loaded.
    RunMainWindow([&](TAutoMainForm& form) {
        AddDummy(form, 0);
        Settle();
        form.Engine().SaveDesktopAs(standard);
        AddDummy(form, 0);
        Settle();
        form.Engine().SaveDesktopAs(desk);
    });
    struct TRow {
        std::vector<std::string> arguments;
        std::string file;
        int items;
    };
    // A desktop given with -o keeps its file name and has 2 items. The template alone brings 1
    // item and an empty file name, so a later save cannot go to the template unasked.
    const TRow rows[] = {{{"kestrova", "-o", desk}, desk, 2}, {{"kestrova"}, "", 1}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.arguments.size() > 1 ? "with -o" : "template alone");
        // The arguments are set before each window, also for the row without -o, which would
        // otherwise still see those of the row before.
        SetMainFormArguments(row.arguments);
        RunMainWindow([&](TAutoMainForm& form) {
            EXPECT_EQ(form.Engine().GetDesktopFilename(), row.file);
            EXPECT_EQ(Control(form, 0)->GetCount(), row.items);
        });
    }
}

TEST_F(MainFormDesktopTest, StartOnAirGoesOnAir) {
    Playlists(1, 1);
    StartInstance();
    TGlobalOptions options = instance->GetOptions();
    options.Include(goStartOnAir);
    instance->SetOptions(options);
    // The instance is taken off the air first, so being on air inside the window can only come
    // from the start option.
    instance->SetOnAir(false);
    RunMainWindow([this](TAutoMainForm&) { EXPECT_TRUE(instance->GetOnAir()); });
}

TEST_F(MainFormDesktopTest, StartupActionsRunAfterStartupAndBeforeTheBroadcast) {
    Playlists(1, 1);
    StartInstance();
    SaveCommandAction(salStartup, "MAINFORMTEST PING");
    // The tap is set up before the window, or the first startup message would be missed.
    TMainFormMessageTap tap(TInstanceRef(instance.get()), {"INSTANCE_STARTUP", "EXECUTE"});
    TRecorder& recorder = tap.recorder;
    RunMainWindow([&](TAutoMainForm&) {
        EXPECT_TRUE(recorder.WaitFor(3));
        const std::vector<TReceived> received = recorder.Received();
        // The fatal check stops the test before the records are read by index.
        ASSERT_GE(received.size(), 3u);
        EXPECT_EQ(received[0].type, "INSTANCE_STARTUP");
        EXPECT_EQ(received[0].data.at(0).AsInteger(), 0) << "run mode 0";
        EXPECT_EQ(received[1].type, "EXECUTE");
        EXPECT_EQ(received[1].data.at(0).AsString(), "MAINFORMTEST PING");
        EXPECT_EQ(received[2].type, "INSTANCE_STARTUP");
        // Both startup messages have the same type and are told apart by their data: the first
        // carries the run mode 0, the last the object ID of the instance. The action's EXECUTE has
        // to stand between them.
        auto* observable = dynamic_cast<IObservable*>(instance.get());
        ASSERT_TRUE(observable);
        EXPECT_EQ(received[2].data.at(0).AsInt64(), static_cast<int64_t>(observable->GetObjectID()));
    });
}

TEST_F(MainFormDesktopTest, AnErrorOfTheStartIsAnnouncedAndTheLogShownAfterwards) {
    Playlists(1, 1);
    // The cart set named here does not exist, which gives the one error the start has to report.
    Config("Kestrova", "[Cartwall]\nDefaultSet=" + Root() + "missing.kvc");
    bool viewerShown = false;
    modals.Add(PressButton(0));
    // The second answer is for the log viewer that follows the message. It notes the kind of
    // window and then rejects it, as the viewer is modal here.
    modals.Add([&viewerShown](QWidget& modal) {
        viewerShown = dynamic_cast<TSystemLogViewerForm*>(&modal) != nullptr;
        static_cast<QDialog&>(modal).reject();
    });
    RunMainWindow([&](TAutoMainForm& form) {
        // Both conditions are needed: an answer counts as used while its dialog may still be
        // closing, so the wait goes on until no modal window is left.
        EXPECT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed() && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(form.isVisible()) << "the window goes on";
        EXPECT_EQ(instance->GetLogger()->GetEntries()->GetEntryCount(lcError), 1);
    });
    ASSERT_GE(modals.Texts().size(), 1u);
    EXPECT_EQ(modals.Texts()[0], "1 error(s) occured during initialization.");
    EXPECT_TRUE(viewerShown);
}

// --- Closing --------------------------------------------------------------------------------------

struct TCloseRow {
    const char* name;
    const char* state; // "playing", "paused" or "idle"
    bool modified;
    bool password;
    std::vector<int> answers; // message buttons, in order; -1 cancels a password dialog
    bool closes;
    size_t questions;
};

class MainFormCloseTest : public MainFormDesktopTest,
                          public ::testing::WithParamInterface<TCloseRow> {};

TEST_P(MainFormCloseTest, AsksWhatItMustBeforeClosing) {
    const TCloseRow& row = GetParam();
    Playlists(1, 2);
    if (row.password)
        Config("passwords", "[Passwords]\nShutdown=letmeout");
    // Kept outside the callback, since the form is not available after RunMainWindow.
    bool closed = false;
    RunMainWindow([&](TAutoMainForm& form) {
        TRef<TPlaybackControl> control = Control(form, 0);
        if (std::string(row.state) != "idle") {
            TRef<IPlaylistItem> item(static_cast<IPlaylistItem*>(
                instance->GetFactory()->CreateFilePlaylistItem(ToneFile(), TFileImportTasks{fitDuration}).get()));
            ASSERT_TRUE(item);
            control->Add(TRef<IInterface>(item.get()));
            control->SetAutomation(true);
            control->AutomationPlay();
            // Gives the first player that is playing, or null. The wait below calls it again on
            // each pass, because the player starts some time after AutomationPlay.
            auto playing = [&]() -> IPlayerControl* {
                for (int32_t i = 0; i < control->GetPlayerCount(); ++i)
                    if (control->GetPlayer(i).GetState() == psPlaying)
                        return &control->GetPlayer(i);
                return nullptr;
            };
            ASSERT_TRUE(ProcessEventsUntil([&] { return playing() != nullptr; }));
            if (std::string(row.state) == "paused") {
                IPlayerControl* player = playing();
                // Automation is switched off before the pause, so that it does not carry on with
                // the playlist while the player stands still. The player was looked up earlier,
                // because a paused one is no longer found by playing().
                control->SetAutomation(false);
                player->Pause();
                ASSERT_TRUE(ProcessEventsUntil([&] { return player->GetState() == psPaused; }));
            }
        }
        Settle();
        // Set last, so that adding and playing the item do not decide whether the desktop counts
        // as modified.
        form.Engine().SetModified(row.modified);
        for (int answer : row.answers)
            modals.Add(answer >= 0 ? PressButton(answer) : CancelDialog());
        form.close();
        Settle();
        closed = !form.isVisible();
        EXPECT_EQ(modals.Texts().size(), row.questions);
        // A window that stayed open may still have a running player. Automation is switched off so
        // that it starts nothing more during the teardown.
        if (!closed)
            control->SetAutomation(false);
    });
    EXPECT_EQ(closed, row.closes);
    if (std::string(row.state) == "playing") {
        EXPECT_EQ(modals.Texts().at(0), "At least one player is playing. Exit anyway?");
    }
}

// In PlayingYes the single answer is enough, because the desktop is unmodified and no password is
// set. In PasswordCancelled the password dialog itself is the one question, and rejecting it keeps
// the window open.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormCloseTest,
    ::testing::Values(TCloseRow{"PlayingNo", "playing", false, false, {1}, false, 1},
                      TCloseRow{"PlayingYes", "playing", false, false, {0}, true, 1},
                      TCloseRow{"PausedAsksNothing", "paused", false, false, {}, true, 0},
                      TCloseRow{"DesktopCancel", "idle", true, false, {2}, false, 1},
                      TCloseRow{"PasswordCancelled", "idle", false, true, {-1}, false, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainFormDesktopTest, DestructionRunsShutdownActionsAndSavesThePosition) {
    Playlists(1, 1);
    StartInstance();
    SaveCommandAction(salShutdown, "MAINFORMTEST BYE");
    TMainFormMessageTap tap(TInstanceRef(instance.get()), {"INSTANCE_SHUTDOWN", "EXECUTE"});
    TRecorder& recorder = tap.recorder;
    RunMainWindow([](TAutoMainForm& form) {
        // The window starts maximized by default, so it is made normal first. Otherwise the
        // geometry set next would not be the place that is saved.
        form.showNormal();
        form.setGeometry(50, 60, 800, 600);
        Settle();
    });
    // Waited for after RunMainWindow, as the messages belong to the window's end. The order
    // matters: the shutdown action runs before the shutdown is announced.
    EXPECT_TRUE(recorder.WaitFor(2));
    const std::vector<TReceived> received = recorder.Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].type, "EXECUTE");
    EXPECT_EQ(received[1].type, "INSTANCE_SHUTDOWN");
    // The default of 0 differs from the width set above, so 800 can only come from a saved
    // position.
    EXPECT_EQ(instance->GetConfig()->ReadInteger(ccPosition, "MainWindow", "Width", 0), 800);
}

} // namespace
} // namespace kestrova::test
