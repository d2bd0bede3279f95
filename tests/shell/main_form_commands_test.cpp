// The main window's menus, status bar, commands and parts placed beside the playlists: the open
// and save menus per playlist, the bug report (by the toolbar and by a remote command), the
// status bar's log line, clock and log viewer, the tool windows of the right column, the cart
// wall's button and the monitor the window goes to.

#include "core/contracts/remote_controller.h"
#include "core/format_date_time.h"
#include "core/clock.h"
#include "core/contracts/log_entry.h"
#include "core/date_time.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "main_form_fixture.h"
#include "shell/system_log_viewer.h"
#include "window/adjust_time_form.h"
#include "window/cart_wall_form.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

namespace kestrova::test {
namespace {

using MainFormCommandsTest = MainWindowFixture;

// Flattens a menu into one list, a separator becoming "-", so that a single comparison checks the
// texts, their order and the place of the separators.
std::vector<std::string> MainFormMenuTexts(QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu.actions())
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
}

// Holds only the entries that depend on the playlist count. The test puts the fixed entries in
// front of them, so a row must not repeat those.
struct TMainFormMenuRow {
    int playlists;
    std::vector<std::string> open;
    std::vector<std::string> save;
};

class MainFormMenusTest : public MainFormCommandsTest,
                          public ::testing::WithParamInterface<TMainFormMenuRow> {};

TEST_P(MainFormMenusTest, OpenAndSaveMenusHaveOneEntryPerPlaylist) {
    const TMainFormMenuRow& row = GetParam();
    Playlists(row.playlists, 1);
    RunMainWindow([&](TAutoMainForm& form) {
        std::vector<std::string> open = {"Open desktop...", "-"};
        std::vector<std::string> save = {"Save desktop", "Save desktop as...", "Save default template", "-"};
        // For two playlists the expected open menu becomes Open desktop..., -, Open playlist 1...,
        // Open playlist 2... and the save menu has its four fixed entries before playlist 2 and
        // playlist 1.
        open.insert(open.end(), row.open.begin(), row.open.end());
        save.insert(save.end(), row.save.begin(), row.save.end());
        EXPECT_EQ(MainFormMenuTexts(*form.OpenMenu()), open);
        EXPECT_EQ(MainFormMenuTexts(*form.SaveMenu()), save);
    });
}

// The open entries count up and the save entries count down, and a single playlist is named
// without a number. The playlist count is also the name of the instance, so two rows must not
// share a count.
INSTANTIATE_TEST_SUITE_P(
    Playlists, MainFormMenusTest,
    ::testing::Values(
        TMainFormMenuRow{2, {"Open playlist 1...", "Open playlist 2..."}, {"Save playlist 2...", "Save playlist 1..."}},
        TMainFormMenuRow{1, {"Open playlist..."}, {"Save playlist..."}},
        TMainFormMenuRow{3,
                         {"Open playlist 1...", "Open playlist 2...", "Open playlist 3..."},
                         {"Save playlist 3...", "Save playlist 2...", "Save playlist 1..."}}),
    [](const auto& row) { return std::to_string(row.param.playlists); });

TEST_F(MainFormCommandsTest, TheBugReportCommandWritesAndLogsWithoutADialog) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm&) {
        const std::string file = Root() + "bugreport.txt";
        instance->GetRemoteController()->ExecuteCommand("BUGREPORT");
        // The log line is waited for instead of being read at once, as the command may finish its
        // work after ExecuteCommand has returned. The file is looked at only after that.
        EXPECT_TRUE(ProcessEventsUntil([&] { return LogHolds("Bug report saved as " + file); }));
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_NE(ReadBytes(file).find("Kestrova bug report"), std::string::npos);
        Settle();
        // Settle has given a late dialog its chance to open. The streamed front() is evaluated
        // only when the expectation fails, that is when there is at least one text, so it does not
        // read an empty list.
        EXPECT_TRUE(modals.Texts().empty()) << "a dialog opened: " << modals.Texts().front();
    });
}

TEST_F(MainFormCommandsTest, TheBugReportButtonAlsoTellsWhereTheReportWent) {
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        const std::string file = Root() + "bugreport.txt";
        // The answer must be queued before the trigger: the button's dialog is modal, and the next
        // line already expects its text without waiting.
        modals.Add(PressButton(0));
        form.Action("acBugReport")->trigger();
        ASSERT_EQ(modals.Texts().size(), 1u);
        EXPECT_NE(modals.Texts()[0].find("A bug report containing details"), std::string::npos);
        EXPECT_NE(modals.Texts()[0].find(file), std::string::npos);
        EXPECT_TRUE(LogHolds("Bug report saved as " + file));
    });
}

TEST_F(MainFormCommandsTest, TheStatusBarShowsTheLogLineAndTheClockAndOpensTheLogViewer) {
    TManualClock clock(EncodeDateTime(TDateTimeParts{2026, 3, 2, 12, 0, 5, 0}), 1000000);
    // The program now holds a pointer to a local object. It must be taken back before this test
    // returns, which the last line of the test does.
    SetClock(&clock);
    Playlists(1, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        TRef<ILogger> logger = instance->GetLogger();
        logger->SystemLog(lcWarning, "W");
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return form.StatusPanel(0)->text() == QStringLiteral("12:00:05: W"); }))
            << form.StatusPanel(0)->text().toStdString();
        // A debug entry must not replace the warning on the panel. Settle comes first, because a
        // check made at once would also pass if the new line were merely late.
        logger->SystemLog(lcDebug, "D");
        Settle();
        EXPECT_EQ(form.StatusPanel(0)->text(), QStringLiteral("12:00:05: W"));
        // The timer's handler is called directly, so the check does not have to wait for a real
        // tick.
        form.tiClockTimer();
        EXPECT_EQ(form.StatusPanel(1)->text().toStdString(),
                  FormatDateTimeEx("tt", instance->FakeNow()));
        // The same double click opens the viewer and then closes it again. The loop thus ends with
        // the viewer hidden, which the checks on the other targets below rely on.
        for (bool shown : {true, false}) {
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.StatusPanel(0), &click);
            EXPECT_EQ(form.LogViewer()->isVisible(), shown);
        }
        // Outside its first panel the bar opens the time adjustment dialog modally.
        for (QWidget* target : {static_cast<QWidget*>(form.StatusPanel(1)), form.StatusPanel(1)->parentWidget()}) {
            const std::string before = FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", instance->FakeNow());
            bool sawDialog = false;
            // The handler has to be scheduled before the click is sent: sendEvent delivers
            // directly and comes back only after the modal dialog has closed, so nothing after it
            // could close the dialog.
            WhenIdle([&] {
                QWidget* modal = WaitForModal();
                // Another kind of modal window is closed as well, so that it fails the expectation
                // on sawDialog and does not block the test.
                auto* dialog = dynamic_cast<TAdjustTimeForm*>(modal);
                sawDialog = dialog != nullptr;
                if (dialog)
                    dialog->btnCancel->click();
                else if (modal)
                    modal->close();
            });
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &click);
            EXPECT_TRUE(sawDialog);
            EXPECT_FALSE(form.LogViewer()->isVisible());
            EXPECT_EQ(FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", instance->FakeNow()), before);
        }
    });
    // The instance is ended while the manual clock is still installed. Only then is the pointer to
    // the local clock dropped.
    EndHeadlessPlayoutInstance(instance);
    SetClock(nullptr);
}

// A tool window kind of this test: as high as 30 pixels plus ten times its place in the list.
class TMainFormTestToolWindow : public TBaseToolWindowForm {
    KESTROVA_FORM(TMainFormTestToolWindow)
public:
    using TBaseToolWindowForm::TBaseToolWindowForm;
    // The Type key of the ScreenObject sections below names the class by this ID, so the two texts
    // must stay the same.
    static std::string GetClassID() { return "MainFormTestWindow"; }
    // The height is worked out from the Tag property at the time of the call: Tag 0 gives 30 and
    // Tag 2 gives 50.
    int32_t GetPreferredHeight() override { return 30 + 10 * property("Tag").toInt(); }
};

TEST_F(MainFormCommandsTest, EnabledToolWindowsStandInTheRightColumnInListOrder) {
    Playlists(1, 1);
    // Writes sections ScreenObject0 to ScreenObject2, of which only the middle one is off. A gap
    // in the middle shows that the windows after it keep their own list index.
    for (int i = 0; i < 3; ++i)
        Config("screenobjects", "[ScreenObject" + std::to_string(i) +
                                    "]\nType=MainFormTestWindow\nEnabled=" + (i == 1 ? "off" : "on"));
    // The instance is started ahead of the window because the factory must know the test's class
    // when the window builds its tool windows.
    StartInstance();
    instance->GetFactory()->RegisterClass(IToolWindowWrapper::IID,
                                          GetToolWindowFactoryClass<TMainFormTestToolWindow>(), 0);
    RunMainWindow([](TAutoMainForm& form) {
        Settle();
        // The disabled window counts too: it is created and listed, but neither shown nor placed.
        ASSERT_EQ(form.ToolWindows().GetCount(), 3);
        std::vector<QWidget*> windows;
        for (int i = 0; i < 3; ++i)
            windows.push_back(Supports<IToolWindowWrapper>(form.ToolWindows().GetListItem(i))->GetToolWindow());
        EXPECT_TRUE(form.RightPanel()->isVisible());
        for (int i : {0, 2}) {
            SCOPED_TRACE("window " + std::to_string(i));
            EXPECT_TRUE(windows[i]->isVisible());
            EXPECT_TRUE(form.RightPanel()->isAncestorOf(windows[i]));
            EXPECT_EQ(windows[i]->property("Tag").toInt(), i);
            EXPECT_TRUE(windows[i]->property("Placed").toBool());
            EXPECT_TRUE(dynamic_cast<TBaseToolWindowForm*>(windows[i])->WindowShown);
            EXPECT_EQ(windows[i]->height(), 30 + 10 * i);
            // The parent adds one margin above and one below the window, so for window 2 its
            // height is 50 plus twice kMargin.
            EXPECT_EQ(windows[i]->parentWidget()->height(), 30 + 10 * i + 2 * TAutoMainForm::kMargin);
        }
        // The windows have parents of their own, so both positions are mapped to the form before
        // they are compared.
        EXPECT_LT(windows[0]->mapTo(&form, QPoint()).y(), windows[2]->mapTo(&form, QPoint()).y());
        EXPECT_FALSE(windows[1]->isVisible());
        EXPECT_FALSE(windows[1]->property("Placed").toBool());
        EXPECT_FALSE(dynamic_cast<TBaseToolWindowForm*>(windows[1])->WindowShown);
    });
}

struct TMainFormCartButtonRow {
    const char* name;
    const char* config;
    bool enabled;
};

class MainFormCartButtonTest : public MainFormCommandsTest,
                               public ::testing::WithParamInterface<TMainFormCartButtonRow> {};

TEST_P(MainFormCartButtonTest, TheCartWallButtonTogglesTheWallWhereItMay) {
    const TMainFormCartButtonRow& row = GetParam();
    Playlists(1, 1);
    // The row's text follows the section heading. An empty text leaves the section without keys,
    // which tests the defaults.
    Config("gui", std::string("[Cartwall]\n") + row.config);
    RunMainWindow([&](TAutoMainForm& form) {
        QAction* action = form.Action("acCartWall");
        // The wall must exist even in the row whose button is disabled and hidden; only the button
        // depends on the setting there.
        ASSERT_TRUE(form.CartWall());
        EXPECT_EQ(action->isEnabled(), row.enabled);
        EXPECT_EQ(action->isVisible(), row.enabled);
        if (!row.enabled)
            return;
        EXPECT_TRUE(form.CartWall()->isVisible());
        EXPECT_TRUE(action->isChecked());
        // The wall starts visible, so the first trigger hides it and the second brings it back,
        // with the check mark following each time.
        for (bool shown : {false, true}) {
            action->trigger();
            EXPECT_EQ(form.CartWall()->isVisible(), shown);
            EXPECT_EQ(action->isChecked(), shown);
        }
    });
}

// AlwaysShowButton=off takes the button away from an embedded wall only. With OwnWindow=on the
// same setting leaves it usable.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MainFormCartButtonTest,
    ::testing::Values(TMainFormCartButtonRow{"EmbeddedWithButton", "", true},
                      TMainFormCartButtonRow{"EmbeddedWithoutButton", "AlwaysShowButton=off", false},
                      TMainFormCartButtonRow{"OwnWindow", "OwnWindow=on\nAlwaysShowButton=off", true}),
    [](const auto& row) { return std::string(row.param.name); });

struct TMainFormMonitorRow {
    const char* name;
    int monitor;
    const char* config;
    bool maximized;
    QSize size; // empty: not looked at
};

class MainFormMonitorTest : public MainFormCommandsTest,
                            public ::testing::WithParamInterface<TMainFormMonitorRow> {};

TEST_P(MainFormMonitorTest, TheWindowGoesToItsMonitorOrItsSavedPlace) {
    Playlists(1, 1);
    Config("gui", "[MainWindow]\nMonitor=" + std::to_string(GetParam().monitor));
    if (GetParam().config[0])
        Config("position", GetParam().config);
    RunMainWindow([](TAutoMainForm& form) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        ASSERT_FALSE(screens.isEmpty());
        EXPECT_EQ(form.isMaximized(), GetParam().maximized);
        // Monitor 0 asks for no particular screen, so the screen is compared only for a positive
        // number. A number past the end, such as 5, has to give the last screen.
        if (GetParam().monitor > 0) {
            EXPECT_EQ(form.screen(), screens.back());
        }
        // A default QSize is -1 by -1 and counts as empty, which is how the maximized rows skip
        // this check.
        if (!GetParam().size.isEmpty()) {
            EXPECT_EQ(form.size(), GetParam().size);
        }
    });
}

// One screen on the offscreen platform: monitor 5 is the last one.
INSTANTIATE_TEST_SUITE_P(
    Places, MainFormMonitorTest,
    ::testing::Values(TMainFormMonitorRow{"MonitorBeyondTheLast", 5, "", true, QSize()},
                      TMainFormMonitorRow{"SavedPosition", 0,
                                          "[MainWindow]\nLeft=30\nTop=40\nWidth=900\nHeight=700\nMaximized=off",
                                          false, QSize(900, 700)},
                      TMainFormMonitorRow{"MaximisedByDefault", 0, "", true, QSize()}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test
