// The playlist view as a screen reader sees it, through Qt's accessibility interfaces on a real
// view of a real playout playlist: the list and its rows (names, roles, states, places, hit
// tests) and the events the view sends, recorded by a listener inside the process.

#include "playback_view_ops_fixture.h"
#include "window/playback_tree_view_accessible.h"

#include <QAccessible>
#include <QVBoxLayout>

#include <thread>

namespace kestrova::test {
namespace {

// Holds copies of what the checks need, because a QAccessibleEvent is only good during the call
// that delivers it. The name is read at that moment too, so a removed row can still be recognised
// by its title afterwards.
struct TViewA11yEvent {
    QAccessible::Event type;
    QString name;
    bool fromViewAsCell; // sent by the tree for the view with a child number
};

// Qt's update and message handlers are plain function pointers that carry no state, so the
// recorder finds its targets through these globals. StartRecording points them at the running
// test's members and StopRecording clears them; a null event list means that nothing is recorded.
std::vector<TViewA11yEvent>* gViewA11yEvents = nullptr;
QObject* gViewA11yView = nullptr;
std::vector<QString>* gViewA11yWarnings = nullptr;
// Unlike the event list, this is reset only when recording starts, so it covers a whole test even
// if the list is cleared between steps.
bool gViewA11yCellEvent = false;
QtMessageHandler gViewA11yPreviousHandler = nullptr;

// An event about an object itself has child number -1, so a number of 0 or more on the view means
// that one of its cells was addressed. An event without an interface is kept, with an empty name.
void ViewA11yRecordEvent(QAccessibleEvent* event) {
    if (!gViewA11yEvents)
        return;
    if (event->object() == gViewA11yView && event->child() >= 0)
        gViewA11yCellEvent = true;
    QAccessibleInterface* iface = event->accessibleInterface();
    gViewA11yEvents->push_back(
        {event->type(), iface ? iface->text(QAccessible::Name) : QString(),
         event->object() == gViewA11yView && event->child() >= 0});
}

// Picks out one kind of warning and passes every message on, so the normal output is not lost. The
// null check matters for a message arriving after this handler is installed but before its
// predecessor has been stored.
void ViewA11yRecordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gViewA11yWarnings && text.contains(QStringLiteral("Cannot create accessible child")))
        gViewA11yWarnings->push_back(text);
    if (gViewA11yPreviousHandler)
        gViewA11yPreviousHandler(type, context, text);
}

// Tests that check events set up focus and selection first, then call StartRecording, act, and
// compare the lists collected in the fixture; the others only query the interfaces.
class PlaybackViewAccessibleTest : public PlaybackViewOpsFixture {
protected:
    void TearDown() override {
        // Needed even when a test stops recording itself, because a failed assertion can leave the
        // test early with the handlers still pointing at this fixture's members.
        StopRecording();
        // A view inside the host is owned both by this list and, as a child widget, by the host.
        // Deleting the host first would delete the view and leave a dangling pointer here to be
        // deleted again.
        views.clear(); // before the window that holds one of them
        host.reset();
        PlaybackViewOpsFixture::TearDown();
    }

    static QAccessibleInterface* Object(QWidget& widget) {
        return QAccessible::queryAccessibleInterface(&widget);
    }
    // Row rectangles are in viewport coordinates, which can be offset from the view's own by its
    // frame and header, so the mapping goes through the viewport.
    static QPoint Global(TPlaybackTreeView& view, const QPoint& local) {
        return view.viewport()->mapToGlobal(local);
    }
    // This is the title cell and not the full row: its top and height fit the row, its left edge
    // and width need not.
    static QRect RowRectOf(TPlaybackTreeView& view, TListNode* node) {
        return view.visualRect(view.Model().IndexOf(node, TPlaybackTreeView::colTitle));
    }
    // A widget gets keyboard focus only in an active window, so both are awaited and checked. An
    // assertion that fails here leaves this helper, not the calling test.
    void FocusView(TPlaybackTreeView& view) {
        view.window()->activateWindow();
        view.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
        ASSERT_TRUE(view.hasFocus());
    }

    void StartRecording(TPlaybackTreeView& view) {
        // The targets are set before any handler is installed, so the first event already finds
        // them.
        gViewA11yEvents = &events;
        gViewA11yView = &view;
        gViewA11yWarnings = &warnings;
        gViewA11yCellEvent = false;
        // Qt's own events (the tree's among them) reach the update handler only while a
        // platform bridge is active, which the offscreen platform never has; the view's own
        // events reach the view's listener as well.
        m_previousUpdateHandler = QAccessible::installUpdateHandler(&ViewA11yRecordEvent);
        TPlaybackTreeView::SetAccessibleEventListener(
            [](QAccessibleEvent& event) { ViewA11yRecordEvent(&event); });
        gViewA11yPreviousHandler = qInstallMessageHandler(&ViewA11yRecordMessage);
        m_recording = true;
    }
    // The flag lets a test call this before TearDown does so again. The handlers are taken out
    // before the globals are cleared, and the recorded events and warnings stay available for
    // checking.
    void StopRecording() {
        if (!m_recording)
            return;
        TPlaybackTreeView::SetAccessibleEventListener({});
        QAccessible::installUpdateHandler(m_previousUpdateHandler);
        qInstallMessageHandler(gViewA11yPreviousHandler);
        gViewA11yEvents = nullptr;
        gViewA11yView = nullptr;
        gViewA11yWarnings = nullptr;
        m_recording = false;
    }
    // Gives the names in the order sent. Tests compare the whole list, so a repeated or extra
    // event of that type fails as well.
    std::vector<QString> Named(QAccessible::Event type) const {
        std::vector<QString> names;
        for (const auto& event : events)
            if (event.type == type)
                names.push_back(event.name);
        return names;
    }

    std::vector<TViewA11yEvent> events;
    std::vector<QString> warnings;
    std::unique_ptr<QWidget> host;

private:
    QAccessible::UpdateHandler m_previousUpdateHandler = nullptr;
    bool m_recording = false;
};

TEST_F(PlaybackViewAccessibleTest, TheViewIsAListNamedAfterItsPlaylist) {
    TPlaybackTreeView& view = MakeOpsWorld();
    QAccessibleInterface* list = Object(view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Qt's role values follow the MSAA role numbers, where a list is 0x21, or 33, and a list item
    // 0x22, or 34.
    EXPECT_EQ(static_cast<int>(list->role()), 33);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Playlist")) << "one playlist";

    UseEngineWith(3);
    // The index counts from 0, so this control's view is expected to be called "Playlist 2".
    TRef<TPlaybackControl> second = New<TPlaybackControl>(Inst(), 1);
    Quieten(*second);
    // The list holds pointers to the views, so growing it leaves the reference to the first view
    // valid.
    views.push_back(std::make_unique<TPlaybackTreeView>(nullptr, Inst(), second));
    TPlaybackTreeView& secondView = *views.back();
    secondView.RefreshTimer().stop();
    EXPECT_EQ(Object(secondView)->text(QAccessible::Name), QStringLiteral("Playlist 2"));
    EXPECT_EQ(secondView.accessibleName(), QStringLiteral("Playlist 2"));
    // The first view was not touched in between; its name gains a number only because the name is
    // worked out at each query.
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Playlist 1"))
        << "the name follows the engine's playlists when asked";
    // The view goes before the control it shows, and the clock settles before the base takes the
    // world down.
    views.pop_back();
    second = nullptr;
    clock.WaitUntilSettled();
}

TEST_F(PlaybackViewAccessibleTest, RowsAreListItemsNamedByTheirTitles) {
    TPlaybackTreeView& view = MakeOpsWorld();
    QAccessibleInterface* list = Object(view);
    ASSERT_EQ(list->childCount(), 5) << "an expanded container counts as one child";
    const char* titles[] = {"A", "B", "E", "C", "D"};
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(static_cast<int>(row->role()), 34);
        EXPECT_EQ(row->text(QAccessible::Name), QString::fromLatin1(titles[i]));
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_EQ(row, list->child(i)) << "one object per row";
    }
    EXPECT_EQ(list->child(5), nullptr);
    EXPECT_EQ(list->child(-1), nullptr);
    // A row's rectangle begins at the left edge of the viewport, so only the top is taken from the
    // title cell.
    const QRect rect = list->child(1)->rect();
    EXPECT_EQ(rect.topLeft(), Global(view, QPoint(0, RowRectOf(view, Row(view, 1)).top())));
}

TEST_F(PlaybackViewAccessibleTest, UnderrunAndRegionRowsHaveNoName) {
    MakeUnderrunAndRegionRows();
    TPlaybackTreeView& view = View();
    ASSERT_EQ(Row(view, 2)->kind, kNodeKindUnderrun);
    QAccessibleInterface* list = Object(view);
    // The underrun row has no name but still takes a place in the count, so the item "3" comes
    // after it at index 3.
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), QString());
    EXPECT_EQ(list->child(3)->text(QAccessible::Name), QStringLiteral("3"));
    // The region lies inside the row at index 4, and the list counts only top-level rows, so it is
    // reached by a hit test at its centre.
    TListNode* region = Row(view, 0, Row(view, 4));
    ASSERT_EQ(region->kind, kNodeKindRegion);
    const QPoint at = Global(view, RowRectOf(view, region).center());
    QAccessibleInterface* hit = list->childAt(at.x(), at.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text(QAccessible::Name), QString());
    EXPECT_EQ(hit->role(), QAccessible::ListItem);
}

TEST_F(PlaybackViewAccessibleTest, StatesFollowFocusAndSelection) {
    TPlaybackTreeView& view = MakeOpsWorld();
    QAccessibleInterface* list = Object(view);
    // The first title given becomes the current row. The order is A, B, E, C, D, so C at index 3
    // has the focus and A at index 0 is selected as well.
    Select(view, {"C", "A"});
    for (int i = 0; i < list->childCount(); ++i) {
        const QAccessible::State state = list->child(i)->state();
        EXPECT_TRUE(state.selectable && state.focusable && state.multiSelectable) << i;
        EXPECT_EQ(static_cast<bool>(state.focused), i == 3) << i;
        EXPECT_EQ(static_cast<bool>(state.selected), i == 0 || i == 3) << i;
    }
    QAccessible::State state = list->state();
    EXPECT_TRUE(state.focusable && state.readOnly);
    view.clearFocus();
    EXPECT_FALSE(list->state().focused);
    EXPECT_EQ(list->focusChild(), nullptr) << "no focus child while the view has no focus";
    FocusView(view);
    EXPECT_TRUE(list->state().focused);
    // The current row outlives the loss of focus, so the same child is reported once the view has
    // it again.
    EXPECT_EQ(list->focusChild(), list->child(3));
}

TEST_F(PlaybackViewAccessibleTest, HitTestsFindRowsTheViewAndOthers) {
    MakeOpsWorld();
    // The view made with the world stands alone; this test needs one that shares a window with
    // another widget, so it is replaced.
    views.clear();
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    auto* other = new QWidget(host.get());
    other->setMinimumHeight(80);
    layout->addWidget(other);
    views.push_back(std::make_unique<TPlaybackTreeView>(host.get(), Inst(), control));
    TPlaybackTreeView& view = *views.back();
    view.RefreshTimer().stop();
    layout->addWidget(&view);
    host->resize(600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    Settle();
    QAccessibleInterface* list = Object(view);
    const QPoint third = Global(view, RowRectOf(view, Row(view, 2)).center());
    EXPECT_EQ(list->childAt(third.x(), third.y()), list->child(2));
    const QRect last = RowRectOf(view, Row(view, 4));
    // Twenty pixels under the last row is still inside the view, as the host is made tall enough
    // to leave empty space there.
    const QPoint below = Global(view, QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(list->childAt(below.x(), below.y()), nullptr) << "the caller takes the view itself";
    // The list answers null for its own empty area, and the host, asked about the same point,
    // gives the list itself.
    EXPECT_EQ(Object(*host)->childAt(below.x(), below.y()), list);
    const QPoint outside = other->mapToGlobal(other->rect().center());
    EXPECT_NE(Object(*host)->childAt(outside.x(), outside.y()), list);
    EXPECT_EQ(list->childAt(outside.x(), outside.y()), nullptr);
}

TEST_F(PlaybackViewAccessibleTest, TheViewSendsItsOwnEventsByRow) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // Focus and the first selection come before recording starts, so their events are not in the
    // list.
    FocusView(view);
    Select(view, {"B"});
    Settle();
    StartRecording(view);

    // From B the next row is the container E, and exactly one focus event may result.
    Command("PLAYLIST 1 CURSOR DOWN");
    EXPECT_EQ(Named(QAccessible::Focus), std::vector<QString>{QStringLiteral("E")});

    Select(view, {"C"});
    // Drops the events of selecting C, so only what the key press adds is left: the selection
    // grows by D alone.
    events.clear();
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Named(QAccessible::SelectionAdd), std::vector<QString>{QStringLiteral("D")});

    events.clear();
    // The item is added from another thread; the row and its event are expected only after the GUI
    // thread has settled.
    std::thread adder([this] {
        TRef<IPlaylistItem> item = Titled("Late");
        control->Add(IBaseList::TItem(item.get()));
    });
    adder.join();
    Settle();
    EXPECT_EQ(Named(QAccessible::ObjectCreated), std::vector<QString>{QStringLiteral("Late")});

    QAccessibleInterface* row = Object(view)->child(0);
    // The row's interface pointer must not be used once the row is deleted, so its ID is taken
    // beforehand and looked up afterwards.
    const QAccessible::Id id = QAccessible::uniqueId(row);
    events.clear();
    control->Delete(0);
    Settle();
    EXPECT_EQ(Named(QAccessible::ObjectDestroyed), std::vector<QString>{QStringLiteral("A")});
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "the row's ID is gone with it";

    EXPECT_FALSE(gViewA11yCellEvent) << "no event numbers the view's rows as table cells";
    StopRecording();
    // The message after the check is evaluated only on failure, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
}

} // namespace
} // namespace kestrova::test
