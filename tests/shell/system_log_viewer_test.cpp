// The system log viewer over a real logger: live rows, the category filter, sorting, copying and
// clearing.

#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/log_entry.h"
#include "shell/system_log_tree_view.h"
#include "shell/system_log_viewer.h"
#include "shell_ui_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

namespace kestrova::test {
namespace {

// Writes entries through the logger of a real instance and compares them with the rows the
// viewer's tree shows. Each test fills the log, lets the event loop run until the model has caught
// up, and then reads the shown messages, drives the menus and header by clicks and keys, or
// answers the dialogs the viewer opens. The window is built on the first call of Viewer(), and the
// other helpers that look at rows or menu entries go through it, so a test decides how much is
// logged before the window exists. Model rows and shown rows differ: the category filter hides
// rows in the view but leaves them in the model.
class SystemLogViewerTest : public ShellInstanceFixture {
protected:
    void SetUp() override {
        ShellInstanceFixture::SetUp();
        // Whatever the start of the instance logged is dropped, because the tests count exactly:
        // the first one waits for 7 rows after logging one entry per category.
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        entries->Clear();
    }
    void TearDown() override {
        // The viewer was built on the instance, so it has to go before the base class takes the
        // instance down.
        viewer.reset();
        ShellInstanceFixture::TearDown();
    }
    TSystemLogViewerForm& Viewer() {
        // Built late on purpose: the caption test renames the instance and the copy test logs its
        // entries before the window exists. Later calls return the same window, so filter and
        // sorting last through a test.
        if (!viewer)
            viewer.reset(RunFormCreate(new TSystemLogViewerForm(nullptr, Inst())));
        return *viewer;
    }
    TSystemLogTreeView& View() { return *Viewer().LogView(); }
    // Goes through the enum from 0 upwards. The entry ending in "Info" is therefore written first
    // and the one ending in "Unknown" last, which is why the newest-first view lists them the
    // other way round.
    void LogEveryCategory(const std::string& prefix) {
        for (size_t i = 0; i < EnumCount<TLogCategory>(); ++i) {
            const auto category = static_cast<TLogCategory>(i);
            instance->GetLogger()->SystemLog(category, prefix + LogCategoryToStr(category));
        }
    }
    // The shown rows' messages, top to bottom.
    std::vector<std::string> ShownMessages() {
        std::vector<std::string> messages;
        for (int row = 0; row < View().Model().rowCount({}); ++row)
            if (!View().isRowHidden(row, {}))
                messages.push_back(
                    View().Model().index(row, 1, {}).data().toString().toStdString());
        return messages;
    }
    int32_t EntryCount() { return instance->GetLogger()->GetEntries()->GetCount(); }
    // Counts hidden rows too, so it tells whether the model has caught up with the log whatever
    // the filter shows.
    bool RowsMatchEntries() {
        return View().Model().rowCount({}) == EntryCount();
    }
    // Each menu entry carries the number of its category as its data. The callers use the result
    // without a null check, so ask only for categories that are in the menu.
    QAction* ViewEntry(TLogCategory category) {
        for (QAction* entry : Viewer().ViewMenu()->actions())
            if (entry->data().toInt() == static_cast<int>(category))
                return entry;
        return nullptr;
    }

    std::unique_ptr<TSystemLogViewerForm> viewer;
};

TEST_F(SystemLogViewerTest, RowsFollowTheLogAndTheCategoryFilterShowsEarlierRowsToo) {
    Viewer().show();
    // Logged from a second thread, while the rows belong to the GUI thread. After the join all
    // entries are in the log, but the model may still lag behind, hence the wait that follows.
    std::thread other([this] { LogEveryCategory("first "); });
    other.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return View().Model().rowCount({}) == 7; }));
    // Five of the seven model rows are shown: Debug and Playlist are filtered out at first.
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"first Unknown", "first Status",
                                                         "first Warning", "first Error",
                                                         "first Info"}));
    ASSERT_EQ(Viewer().ViewMenu()->actions().size(), 7);
    Viewer().ViewMenuPopup();
    EXPECT_FALSE(ViewEntry(lcDebug)->isChecked());
    EXPECT_TRUE(ViewEntry(lcInfo)->isChecked());
    EXPECT_EQ(ViewEntry(lcPlaylist)->text().toStdString(), LogCategoryCaption(lcPlaylist));
    // The Debug entry was logged while its category was off. Switching it on must bring the old
    // row back at its place by age, between Unknown and Status.
    ViewEntry(lcDebug)->trigger();
    EXPECT_EQ(ShownMessages(),
              (std::vector<std::string>{"first Unknown", "first Debug", "first Status",
                                        "first Warning", "first Error", "first Info"}));
    // Two entries arrive while the window is hidden, so the model has to reach 7 + 2 = 9 rows once
    // it shows again.
    Viewer().hide();
    instance->GetLogger()->SystemLog(lcDebug, "second Debug");
    instance->GetLogger()->SystemLog(lcPlaylist, "second Playlist");
    Viewer().show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return View().Model().rowCount({}) == 9; }));
    // "second Playlist" is newer, but its category is still off, so the Debug row is the first one
    // shown.
    EXPECT_EQ(ShownMessages()[0], "second Debug") << "the filter survives hiding the window";
    ViewEntry(lcPlaylist)->trigger();
    // The second trigger switches Debug off again. Of the 9 rows the two Debug ones disappear and
    // 7 stay.
    ViewEntry(lcDebug)->trigger();
    EXPECT_EQ(ShownMessages(),
              (std::vector<std::string>{"second Playlist", "first Unknown", "first Playlist",
                                        "first Status", "first Warning", "first Error",
                                        "first Info"}));
}

TEST_F(SystemLogViewerTest, NewestFirstBySerialAlsoForEqualTimesAndTheMessageHeaderSorts) {
    TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
    const TDateTime same = instance->FakeNow();
    // Added straight to the list with one common time, so time can't decide the order. Written as
    // b, c, a, they must show as a, c, b.
    for (const char* text : {"b", "c", "a"})
        entries->Add(TRef<IInterface>(new TLogEntry(lcInfo, text, same)));
    Viewer().show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return RowsMatchEntries(); }));
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"a", "c", "b"}));
    // A spot 5 pixels into the section of column 1, in coordinates of the header's viewport, which
    // is the widget that receives the click.
    const QPoint messageHeader(View().header()->sectionViewportPosition(1) + 5, 5);
    QTest::mouseClick(View().header()->viewport(), Qt::LeftButton, {}, messageHeader);
    // The first click sorts by message ascending, the next one turns the order round.
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"a", "b", "c"}));
    QTest::mouseClick(View().header()->viewport(), Qt::LeftButton, {}, messageHeader);
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(SystemLogViewerTest, CopyPutsTheSelectedEntriesOldestFirstOnTheClipboard) {
    instance->GetLogger()->SystemLog(lcInfo, "one");
    instance->GetLogger()->SystemLog(lcWarning, "two");
    instance->GetLogger()->SystemLog(lcError, "three");
    instance->GetLogger()->SystemLog(lcStatus, "four");
    ASSERT_TRUE(ProcessEventsUntil([&] { return RowsMatchEntries(); }));
    View().PopupMenuPopup();
    EXPECT_FALSE(View().CopyAction()->isEnabled());
    EXPECT_EQ(View().PopupMenu()->actions().first(), View().CopyAction());
    EXPECT_TRUE(View().PopupMenu()->actions().at(1)->isSeparator());
    // Rows 0 to 2: "four", "three", "two".
    View().selectionModel()->select(
        QItemSelection(View().Model().index(0, 0, {}), View().Model().index(2, 1, {})),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Opened a second time because the Copy action is checked as it stands after each popup:
    // disabled without a selection, enabled with one.
    View().PopupMenuPopup();
    EXPECT_TRUE(View().CopyAction()->isEnabled());
    // Emptied first, so that the text compared below can only come from the key press.
    QGuiApplication::clipboard()->clear();
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Insert, Qt::ControlModifier);
    TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
    std::vector<std::string> lines;
    // Entry 0 is "one", which was not selected. Entries 1 to 3 are "two", "three", "four", the
    // selected rows from bottom to top, so this loop builds the oldest-first order.
    for (int32_t i = 1; i <= 3; ++i) {
        TRef<ILogEntry> entry = entries->GetItem(i);
        lines.push_back(Format("%s %-12s %s", FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", entry->GetTime()),
                               LogCategoryCaption(entry->GetCategory()), entry->GetMessage()));
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              lines[0] + "\n" + lines[1] + "\n" + lines[2]);
    // "Warning" has 7 letters and is padded to 12, then the format's own space follows: six spaces
    // before "two".
    EXPECT_NE(lines[0].find("Warning      two"), std::string::npos) << lines[0];
}

TEST_F(SystemLogViewerTest, ClearAsksFirstAndOnlyYesEmptiesTheLog) {
    instance->GetLogger()->SystemLog(lcInfo, "kept");
    const int32_t count = EntryCount();
    struct TAnswer {
        const char* name;
        std::function<void(QWidget&)> answer;
        bool cleared;
    };
    // "Yes" has to stay last, since it empties the log and the three refusals before it expect the
    // count unchanged.
    const TAnswer answers[] = {
        {"Enter takes the default", [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Return); }, false},
        {"No", [](QWidget& d) { d.findChild<QPushButton*>("Button1")->click(); }, false},
        {"close box", [](QWidget& d) { d.close(); }, false},
        {"Yes", [](QWidget& d) { d.findChild<QPushButton*>("Button0")->click(); }, true},
    };
    for (const TAnswer& a : answers) {
        SCOPED_TRACE(a.name);
        std::string question;
        // Queued before the trigger, because the trigger doesn't return until the question is
        // answered. If no dialog comes, the question stays empty and the check below fails.
        WhenIdle([&] {
            if (QWidget* dialog = WaitForModal()) {
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    question += label->text().toStdString();
                a.answer(*dialog);
            }
        });
        Viewer().ClearAction()->trigger();
        EXPECT_NE(question.find("Are you sure you want to clear the system log?"),
                  std::string::npos);
        EXPECT_EQ(EntryCount(), a.cleared ? 0 : count);
    }
}

TEST_F(SystemLogViewerTest, CaptionNamesTheInstanceAndTheCloseButtonIsForModalUseOnly) {
    instance->SetName("Studio 2");
    Viewer().show();
    EXPECT_EQ(Viewer().windowTitle().toStdString(), "Kestrova System Log - Studio 2");
    EXPECT_FALSE(Viewer().ModalButtons()->isVisible());
    EXPECT_EQ(Viewer().parentWidget(), nullptr);
    Viewer().hide();
    bool closeVisible = false;
    // exec() blocks until the dialog ends, so the look at the button and the click are queued
    // beforehand and run inside its event loop. The result is kept in a variable because the
    // button is no longer showing once exec() returns.
    QTimer::singleShot(0, &Viewer(), [&] {
        closeVisible = Viewer().CloseButton()->isVisible();
        Viewer().CloseButton()->click();
    });
    Viewer().exec();
    EXPECT_TRUE(closeVisible);
}

} // namespace
} // namespace kestrova::test
