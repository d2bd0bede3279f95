// The main window's Events button: with one playlist it opens the event scheduler on that
// playlist's event list, modal; with more it drops down "Playlist n" entries that open the
// scheduler of the chosen playlist.
#include "editors/edit_event_list_form.h"
#include "editors/event_list_view.h"
#include "main_form_fixture.h"
#include "window/playback_form.h"

#include <QAction>
#include <QMenu>

namespace kestrova::test {
namespace {

using MainFormEventsTest = MainWindowFixture;

// What the scheduler that opened showed: its list and its playlist.
struct TMainFormSchedulerSeen {
    // Stays empty unless the answer met a scheduler, so the tests assert it before they compare
    // pointers.
    TRef<IEventList> list;
    // -1 matches no playlist, so a run that never reached the scheduler cannot pass for playlist
    // 0.
    int32_t playlist = -1;
};

// The returned answer keeps a reference to seen, so seen must outlive the modal window. Both paths
// dismiss the window, and a window of another type leaves seen untouched.
TModalAnswer MainFormSchedulerAnswer(TMainFormSchedulerSeen& seen) {
    return [&seen](QWidget& modal) {
        auto* scheduler = dynamic_cast<TEditEventListForm*>(&modal);
        if (!scheduler) {
            ADD_FAILURE() << "the modal window is no event scheduler";
            modal.close();
            return;
        }
        EXPECT_EQ(scheduler->windowTitle(), "Event Scheduler");
        seen.list = scheduler->EventList();
        seen.playlist = scheduler->PlaylistIndex();
        scheduler->reject();
    };
}

TEST_F(MainFormEventsTest, WithOnePlaylistTheEventsActionOpensItsSchedulerModally) {
    Playlists(1, 1);
    RunMainWindow([&](TAutoMainForm& form) {
        QAction* events = form.Action("acEvents");
        ASSERT_TRUE(events->isVisible()) << "the events module is part of the program";
        EXPECT_EQ(events->menu(), nullptr);
        TMainFormSchedulerSeen seen;
        // Queued before the trigger, because a modal window that finds the list empty is rejected
        // and counted as a failure.
        modals.Add(MainFormSchedulerAnswer(seen));
        events->trigger();
        Settle();
        // An answer leaves the list only when a modal window takes it, so this fails if none
        // opened.
        EXPECT_TRUE(modals.AllUsed());
        ASSERT_TRUE(seen.list);
        // Compares addresses: the scheduler must hold the playlist's own list, not an equal copy.
        EXPECT_EQ(seen.list.get(), form.PlaylistWindow(0)->Control().GetEventList().get());
        EXPECT_EQ(seen.playlist, 0);
    });
}

TEST_F(MainFormEventsTest, WithTwoPlaylistsTheSecondEntryOpensTheSecondPlaylistsScheduler) {
    Playlists(2, 1);
    RunMainWindow([&](TAutoMainForm& form) {
        QAction* events = form.Action("acEvents");
        ASSERT_TRUE(events->isVisible());
        ASSERT_EQ(events->menu(), form.EventsMenu());
        QStringList entries;
        for (QAction* entry : form.EventsMenu()->actions())
            entries << entry->text();
        EXPECT_EQ(entries, (QStringList{"Playlist 1", "Playlist 2"}));
        TMainFormSchedulerSeen seen;
        modals.Add(MainFormSchedulerAnswer(seen));
        // Entry texts count from 1 but indices from 0: at(1) is "Playlist 2", and the scheduler
        // must report playlist 1.
        form.EventsMenu()->actions().at(1)->trigger();
        Settle();
        EXPECT_TRUE(modals.AllUsed());
        ASSERT_TRUE(seen.list);
        EXPECT_EQ(seen.list.get(), form.PlaylistWindow(1)->Control().GetEventList().get());
        // Rules out one list shared by both playlists, which would let the check above pass for
        // the wrong one.
        EXPECT_NE(seen.list.get(), form.PlaylistWindow(0)->Control().GetEventList().get());
        EXPECT_EQ(seen.playlist, 1);
    });
}

} // namespace
} // namespace kestrova::test
