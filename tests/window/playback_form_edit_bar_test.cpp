// The playlist window's edit bar over a real playout playlist: what a selection enables, edits
// written straight to the item, moving an item within its own list, the bar refilled when the
// item changes elsewhere, and the waveform shown with the graphical cueing module.

#include "playback_form_fixture.h"

#include "gui/waveform/waveform_display.h"

#include <QLineEdit>
#include <QMenu>
#include <QTimeEdit>

#include <cmath>
#include <thread>

namespace kestrova::test {

// The fixture header that declares this module class is included by more than one test source, so
// the implementing half of the macro pair stands here, in a single source file.
KESTROVA_CLASS_IMPL(TPlaybackFormCueingModule)

namespace {

// Tests start from MakeEditWorld, which hands back a shown form with its edit bar open. They then
// select rows, act on the bar's widgets or on the items behind them, and compare the two sides.
// Rows are looked up again for each use, because moving items changes the indices.
class PlaybackFormEditBar : public PlaybackFormFixture {
protected:
    // The forms go first, since they show the playlist that the container belongs to; then the
    // container reference is dropped, and only then is the base world taken down. The base clears
    // the form list again, which does nothing on an empty vector.
    void TearDown() override {
        forms.clear();
        box = nullptr;
        PlaybackFormFixture::TearDown();
    }
    // Items "1" (hard fixed at 08:10:00), "2", "3" and a container "box" holding "a" and "b".
    TPlaybackForm& MakeEditWorld() {
        // These three items take indices 0 to 2 of the control's list, so the container added
        // below becomes index 3, the last one.
        MakeWithItems(3);
        box = factory->CreateContainerPlaylistItem();
        box->SetTitle("box");
        for (const char* title : {"a", "b"}) {
            TRef<IPlaylistItem> child = Silence(20);
            child->SetTitle(title);
            box->GetPlaylist()->Add(IBaseList::TItem(child.get()));
        }
        // The cast picks the container's IPlaylistItem side. BoxRow uses the same cast when it
        // looks the row up, so the two must stay alike.
        control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
        ItemAt(0)->SetTiming(timHard);
        TDateTime fix;
        // Value counts days, so 08:10:00 is 29400 / 86400, about 0.3403.
        EXPECT_TRUE(TryEncodeTime(8, 10, 0, 0, fix));
        ItemAt(0)->SetFixTime(fix);
        TPlaybackForm& form = Form();
        // The button toggles the bar. If the bar were already open, this click would close it, and
        // the check on the next line would report that.
        Click(form, cbbEditBar);
        EXPECT_TRUE(form.EditBarVisible());
        return form;
    }
    // Finds the row by its item and not by index, so it still works after another item has moved
    // past the container, as in the up and down test.
    TListNode* BoxRow(TPlaybackForm& form) {
        return form.View().FindNodeByItem(TRef<IInterface>(static_cast<IPlaylistItem*>(box.get())));
    }
    // The index counts within the container's own list: at the start 0 is "a" and 1 is "b".
    TListNode* ChildRow(TPlaybackForm& form, int index) {
        return Row(form.View(), index, BoxRow(form));
    }
    // Trimmed, so that a field showing only blanks equals the empty text expected when there is no
    // edit item.
    static std::string FieldText(QTimeEdit& field) { return field.text().trimmed().toStdString(); }
    // Drops the whole days and turns the rest into seconds. Rounding is needed because most times
    // of day have no exact binary fraction: 09:15:30 is 33330 / 86400, and multiplying back may
    // land just beside 33330.
    static double TimeOfDaySeconds(TDateTime t) {
        return std::round((t.Value - std::floor(t.Value)) * kSecondsPerDay);
    }

    // Kept so that tests can reach the container's row and its list. Null until MakeEditWorld has
    // run.
    TRef<IContainerPlaylistItem> box;
};

// Three rules show in the table: the fixed time and the hourly button need a fixed timing, a child
// of a container has no timing of its own, and the up and down buttons depend on the place in the
// item's own list.
TEST_F(PlaybackFormEditBar, TheSelectionDecidesWhatCanBeEdited) {
    TPlaybackForm& form = MakeEditWorld();
    TPlaybackEditBar& bar = form.EditBar();
    struct TCase {
        const char* name;
        // A function and not a ready list, so the nodes are looked up at the moment the case
        // selects them.
        std::function<std::vector<TListNode*>()> rows;
        const char* editTitle; // nullptr: no edit item
        // The comment flag also stands for the end type field, which is checked against it below.
        bool timing, fixTime, hourly, duration, comment, up, down;
        const char* fixTimeText;
    };
    // The items "a" and "b" are first and last of the container, so "a" cannot go up and "b"
    // cannot go down, although neither is at an end of the whole view. An item without a fixed
    // time shows 00:00:00, while no edit item shows nothing.
    const TCase cases[] = {
        {"first top-level item, hard fixed", [&] { return std::vector{Row(form.View(), 0)}; },
         "1", true, true, true, true, true, false, true, "08:10:00"},
        {"top-level item, normal timing", [&] { return std::vector{Row(form.View(), 1)}; }, "2",
         true, false, false, true, true, true, true, "00:00:00"},
        {"the container, last of the list", [&] { return std::vector{BoxRow(form)}; }, "box",
         true, false, false, false, true, true, false, "00:00:00"},
        {"first child of the container", [&] { return std::vector{ChildRow(form, 0)}; }, "a",
         false, false, false, true, true, false, true, "00:00:00"},
        {"last child of the container", [&] { return std::vector{ChildRow(form, 1)}; }, "b",
         false, false, false, true, true, true, false, "00:00:00"},
        {"two rows", [&] { return std::vector{Row(form.View(), 0), Row(form.View(), 1)}; },
         nullptr, false, false, false, false, false, false, false, ""},
        {"nothing", [&] { return std::vector<TListNode*>{}; }, nullptr, false, false, false,
         false, false, false, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // From a filled bar each time, so that the case's own values show.
        SelectRows(form, {Row(form.View(), 0)});
        SelectRows(form, c.rows());
        if (c.editTitle) {
            // Asserted because the lines below call through the item. A failure here ends the
            // whole test, not only this case.
            ASSERT_TRUE(bar.EditItem());
            EXPECT_EQ(bar.EditItem()->GetTitle(), c.editTitle);
        } else {
            EXPECT_FALSE(bar.EditItem());
        }
        EXPECT_EQ(bar.TimingButton().isEnabled(), c.timing);
        EXPECT_EQ(bar.FixTimeField().isEnabled(), c.fixTime);
        EXPECT_EQ(bar.HourlyFixTimeButton().isEnabled(), c.hourly);
        EXPECT_EQ(bar.DurationField().isEnabled(), c.duration);
        EXPECT_EQ(bar.CommentField().isEnabled(), c.comment);
        EXPECT_EQ(bar.EndTypeField().isEnabled(), c.comment);
        EXPECT_EQ(bar.UpButton().isEnabled(), c.up);
        EXPECT_EQ(bar.DownButton().isEnabled(), c.down);
        EXPECT_EQ(FieldText(bar.FixTimeField()), c.fixTimeText);
        // The picture index is the timing's enum value, and -1 is expected when no single item is
        // being edited.
        EXPECT_EQ(bar.TimingButton().ImageIndex(),
                  c.editTitle ? static_cast<int>(bar.EditItem()->GetTiming()) : -1);
    }
}

// MakeEditWorld leaves the bar open, so the first click hides it. The row selected meanwhile must
// not become the edit item, yet the second click has to pick it up without a new selection.
TEST_F(PlaybackFormEditBar, AHiddenBarEditsNothing) {
    TPlaybackForm& form = MakeEditWorld();
    Click(form, cbbEditBar);
    EXPECT_FALSE(form.EditBarVisible());
    EXPECT_FALSE(form.EditBar().isVisible());
    EXPECT_FALSE(form.Button(cbbEditBar).Active());
    SelectRows(form, {Row(form.View(), 1)});
    EXPECT_FALSE(form.EditBar().EditItem());
    Click(form, cbbEditBar);
    EXPECT_TRUE(form.Button(cbbEditBar).Active());
    ASSERT_TRUE(form.EditBar().EditItem()) << "showing the bar takes the selection";
    EXPECT_EQ(form.EditBar().EditItem()->GetTitle(), "2");
}

// No Enter key, focus change or settling comes between setting a field and reading the item, so a
// write that waited for one of them would fail here.
TEST_F(PlaybackFormEditBar, EditsAreWrittenStraightToTheItem) {
    TPlaybackForm& form = MakeEditWorld();
    TPlaybackEditBar& bar = form.EditBar();
    SelectRows(form, {Row(form.View(), 0)});
    TRef<IPlaylistItem> item = ItemAt(0);
    bar.CommentField().setText("station break follows");
    EXPECT_EQ(item->GetComment(), "station break follows");
    bar.EndTypeField().setText("cold");
    EXPECT_EQ(item->GetEndType(), "cold");
    // One minute and five seconds, which the item holds as 65.0 seconds.
    bar.DurationField().setTime(QTime(0, 1, 5));
    EXPECT_DOUBLE_EQ(item->GetDuration(), 65.0);
    bar.FixTimeField().setTime(QTime(9, 15, 30));
    EXPECT_EQ(TimeOfDaySeconds(item->GetFixTime()), 9 * 3600 + 15 * 60 + 30);
    EXPECT_LT(item->GetFixTime().Value, 1.0) << "only the time of day is written";
    // The item has its values at once, but the view's cell is read only after the pending messages
    // have been delivered.
    SettleForms();
    EXPECT_EQ(CellText(form.View(), Row(form.View(), 0), TPlaybackTreeView::colEnd), "cold");

    // The hourly toggle.
    EXPECT_FALSE(bar.HourlyFixTimeButton().Active());
    // Row 0 is hard fixed, which is what makes this button enabled; on a row with normal timing
    // the click would do nothing.
    Click(bar.HourlyFixTimeButton());
    EXPECT_TRUE(item->GetOptions().Contains(pioHourlyFixTime));
    EXPECT_TRUE(bar.HourlyFixTimeButton().Active());
    Click(bar.HourlyFixTimeButton());
    EXPECT_FALSE(item->GetOptions().Contains(pioHourlyFixTime));
    EXPECT_FALSE(bar.HourlyFixTimeButton().Active());

    // A child's comment goes to the child; selecting another row writes nothing to the first.
    SelectRows(form, {ChildRow(form, 1)});
    // Selecting the child refills the fields with its values. If that refill were taken for an
    // edit of the previous item, "1" would lose the comment checked last.
    bar.CommentField().setText("inside");
    EXPECT_EQ(Supports<IPlaylistItem>(box->GetPlaylist()->GetListItem(1))->GetComment(), "inside");
    EXPECT_EQ(item->GetComment(), "station break follows");
}

TEST_F(PlaybackFormEditBar, TheTimingMenuSetsTheItemsTiming) {
    TPlaybackForm& form = MakeEditWorld();
    TPlaybackEditBar& bar = form.EditBar();
    SelectRows(form, {Row(form.View(), 1)});
    Click(bar.TimingButton());
    ASSERT_TRUE(bar.TimingMenu().isVisible());
    const QList<QAction*> actions = bar.TimingMenu().actions();
    // The count is asserted first, because the actions are then indexed directly by timing value.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[timHard]->text().toStdString(), "Hard fixed time");
    EXPECT_TRUE(actions[timNormal]->isChecked());
    // The point mapped here is the first pixel below the button; the -1 lets the menu overlap the
    // button by one pixel.
    EXPECT_GE(bar.TimingMenu().geometry().top(),
              bar.TimingButton().mapToGlobal(QPoint(0, bar.TimingButton().height())).y() - 1)
        << "below the button";
    // Triggering an action from code does not close the popup, so the menu is closed by hand.
    actions[timSoft]->trigger();
    bar.TimingMenu().close();
    SettleForms();
    EXPECT_EQ(ItemAt(1)->GetTiming(), timSoft);
    EXPECT_EQ(bar.TimingButton().ImageIndex(), static_cast<int>(timSoft));
    EXPECT_TRUE(bar.FixTimeField().isEnabled()) << "a soft fixed time can be set now";
    EXPECT_TRUE(bar.HourlyFixTimeButton().isEnabled());
    Click(bar.TimingButton());
    EXPECT_TRUE(bar.TimingMenu().actions()[timSoft]->isChecked());
    bar.TimingMenu().close();
}

// The edit item stays "2" while its row moves, so repeated clicks carry the same item on. From 2,
// 1, 3, box the two downs give 1, 2, 3, box and then 1, 3, 2, box. The next one passes the
// container as a whole and does not enter it.
TEST_F(PlaybackFormEditBar, UpAndDownMoveTheItemWithinItsOwnList) {
    TPlaybackForm& form = MakeEditWorld();
    TPlaybackEditBar& bar = form.EditBar();
    SelectRows(form, {Row(form.View(), 1)});
    Click(bar.UpButton());
    EXPECT_EQ(RowTitles(form.View()), (std::vector<std::string>{"2", "1", "3", "box"}));
    EXPECT_FALSE(bar.UpButton().isEnabled()) << "now first";
    EXPECT_TRUE(bar.DownButton().isEnabled());
    EXPECT_EQ(bar.EditItem()->GetTitle(), "2");
    Click(bar.DownButton());
    Click(bar.DownButton());
    EXPECT_EQ(RowTitles(form.View()), (std::vector<std::string>{"1", "3", "2", "box"}));
    EXPECT_TRUE(bar.DownButton().isEnabled());
    Click(bar.DownButton());
    EXPECT_EQ(RowTitles(form.View()), (std::vector<std::string>{"1", "3", "box", "2"}));
    EXPECT_FALSE(bar.DownButton().isEnabled()) << "now last";

    // Inside the container the item stays in the container's list.
    SelectRows(form, {ChildRow(form, 0)});
    ASSERT_EQ(bar.EditItem()->GetTitle(), "a");
    Click(bar.DownButton());
    EXPECT_EQ(RowTitles(form.View(), BoxRow(form)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(RowTitles(form.View()), (std::vector<std::string>{"1", "3", "box", "2"}));
    EXPECT_FALSE(bar.DownButton().isEnabled());
    EXPECT_TRUE(bar.UpButton().isEnabled());
}

TEST_F(PlaybackFormEditBar, AChangeOfTheEditItemRefillsTheBar) {
    TPlaybackForm& form = MakeEditWorld();
    TPlaybackEditBar& bar = form.EditBar();
    SelectRows(form, {Row(form.View(), 1)});
    TRef<IPlaylistItem> item = ItemAt(1);
    // The changes come from another thread and are joined before settling, so all three are made
    // before the GUI thread delivers what is pending.
    std::thread worker([&] {
        item->SetComment("changed elsewhere");
        item->SetEndType("fade");
        item->SetDuration(42);
    });
    worker.join();
    SettleForms();
    EXPECT_EQ(bar.CommentField().text().toStdString(), "changed elsewhere");
    EXPECT_EQ(bar.EndTypeField().text().toStdString(), "fade");
    EXPECT_EQ(FieldText(bar.DurationField()), "00:00:42");
    // Another item's change leaves the bar as it is.
    std::thread other([&] { ItemAt(2)->SetComment("not shown"); });
    other.join();
    SettleForms();
    EXPECT_EQ(bar.CommentField().text().toStdString(), "changed elsewhere");
    // Its own timing changed elsewhere enables the fixed time.
    std::thread timing([&] { item->SetTiming(timHard); });
    timing.join();
    SettleForms();
    EXPECT_TRUE(bar.FixTimeField().isEnabled());
    EXPECT_EQ(bar.TimingButton().ImageIndex(), static_cast<int>(timHard));
}

TEST_F(PlaybackFormEditBar, TheWaveformShowsTheEditItemWithTheCueingModule) {
    // Must come before the form is made; a form made without the module has no waveform at all.
    AddCueingModule();
    TPlaybackForm& form = MakeEditWorld();
    ASSERT_NE(form.Waveform(), nullptr);
    EXPECT_TRUE(form.WaveformPanel()->isVisible());
    EXPECT_GE(form.WaveformPanel()->mapTo(&form, QPoint(0, 0)).y(),
              form.EditBar().mapTo(&form, QPoint(0, form.EditBar().height())).y())
        << "below the edit bar";
    SelectRows(form, {Row(form.View(), 1)});
    EXPECT_EQ(form.Waveform()->GetItem().get(), ItemAt(1).get());
    // Two rows leave no edit item, so the waveform has to let go of the one it showed.
    SelectRows(form, {Row(form.View(), 0), Row(form.View(), 1)});
    EXPECT_FALSE(form.Waveform()->GetItem());
    Click(form, cbbEditBar);
    EXPECT_FALSE(form.WaveformPanel()->isVisible()) << "it follows the edit bar";
}

TEST_F(PlaybackFormEditBar, WithoutTheCueingModuleThereIsNoWaveform) {
    TPlaybackForm& form = MakeEditWorld();
    EXPECT_EQ(form.Waveform(), nullptr);
    EXPECT_EQ(form.WaveformPanel(), nullptr);
    // The search covers all descendants, so a display that was created but not reported by
    // Waveform() would be found too.
    for (QWidget* child : form.findChildren<QWidget*>())
        EXPECT_EQ(dynamic_cast<TWaveformDisplay*>(child), nullptr);
}

} // namespace
} // namespace kestrova::test
