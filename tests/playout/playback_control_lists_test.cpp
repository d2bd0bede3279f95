// How a playout playlist searches for the next item, reacts to insertions, moves and deletions,
// and hands deleted items to the recycle bin.

#include "core/factory.h"
#include "support/playback_control_fixture.h"
#include "playlist/break_playlist_item.h"

namespace kestrova::test {
namespace {

class PlaybackControlListsTest : public PlaybackControlFixture {
protected:
    void SetUp() override {
        PlaybackControlFixture::SetUp();
        instance->SetRecycleBin(factory->CreateRecycleBinPlaylist());
        Make("[Playlist0]\nPrebufferCount=0\n");
        // Player 0 loads only music when it fills itself, which is what sets the two searches
        // apart for the jingle.
        control->GetPlayer(0).SetAutoLoadItemTypes({pitMusic});
    }

    // One item per letter: H history, E pisfError, O pisfOverflow, S pioSkipInAutomation,
    // B a break, P held by player 0, L pioLinked, N the item after L, J a jingle; music else.
    void Build(const std::string& letters, const std::string& heldByPlayer0 = "P") {
        // The items go in at the end, in the order of the letters. O gets no flag here; the filter
        // test sets it itself.
        for (char letter : letters) {
            TRef<IPlaylistItem> item = letter == 'B'
                                           ? TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get())
                                           : Silence(30);
            item->SetTitle(std::string(1, letter));
            item->SetItemType(letter == 'J' ? pitJingle : pitMusic);
            if (letter == 'S') item->SetOptions(item->GetOptions() | TPlaylistItemOptions{pioSkipInAutomation});
            if (letter == 'L') item->SetOptions(item->GetOptions() | TPlaylistItemOptions{pioLinked});
            control->Add(IBaseList::TItem(item.get()));
            const int32_t index = control->GetCount() - 1;
            auto metadata = MetadataOf(index);
            if (letter == 'H') metadata->SetState(pisHistory);
            if (letter == 'E') metadata->SetStatusFlags({pisfError});
            if (heldByPlayer0.find(letter) != std::string::npos) LoadInto(0, item);
        }
    }
    std::string Found(const TItemSearchFilter& filter) {
        TRef<IPlaylistItem> item = control->FindItem({}, filter);
        return item ? item->GetTitle() : "nothing";
    }
};

TEST_F(PlaybackControlListsTest, FindItemFilters) {
    struct TCase {
        const char* letters;
        const char* held;
        const char* automation;
        const char* autoLoad;
    };
    // In HEOSBPLN automation passes history, error, overflow, skipped, the break and the held item
    // and takes L; auto-load stops earlier, at O, as overflow does not count there. With L held,
    // automation takes N, but auto-load leaves the item after a linked one alone. J suits
    // automation and fails the player's music filter.
    for (const TCase& c : std::vector<TCase>{{"HEOSBPLN", "P", "L", "O"},
                                             {"LN", "L", "N", "nothing"},
                                             {"J", "", "J", "nothing"}}) {
        SCOPED_TRACE(c.letters);
        control->Clear();
        control->GetPlayer(0).Unload();
        Build(c.letters, c.held);
        // The time calculation owns the overflow flag: set it where no calculation runs.
        TUpdateBracket bracket(control.get());
        for (int32_t i = 0; i < control->GetCount(); ++i)
            if (control->GetItem(i)->GetTitle() == "O") MetadataOf(i)->SetStatusFlags({pisfOverflow});
        EXPECT_EQ(Found(TItemSearchFilter::ForAutomation()), c.automation);
        EXPECT_EQ(Found(TItemSearchFilter::ForPlayerAutoLoad(control->GetPlayer(0).GetAutoLoadItemTypes())),
                  c.autoLoad);
    }
}

TEST_F(PlaybackControlListsTest, PlayerAutoLoadPassesOverFailingItems) {
    TRef<IPlaylistItem> failing = FailingOn(*device);
    failing->SetDuration(30);
    failing->SetItemType(pitMusic);
    control->Add(IBaseList::TItem(failing.get()));
    auto items = AddItems(1);
    items[0]->SetItemType(pitMusic);
    // One call tries the failing item, flags it and moves on to the next. With false it answers
    // only when the load is done, so no waiting follows.
    EXPECT_TRUE(control->PlayerAutoLoad(0, false));
    EXPECT_TRUE(FlagsOf(0).Contains(pisfError));
    EXPECT_EQ(control->GetPlayer(0).GetItem().get(), items[0].get());
    EXPECT_FALSE(control->PlayerAutoLoad(0, false)); // not empty
}

TEST_F(PlaybackControlListsTest, InsertingBeforeAPreloadedItemUnloadsItsPlayer) {
    auto items = AddItems(3);
    TOrdinaryPlayerControl& a = LoadInto(0, items[1]);
    TOrdinaryPlayerControl& b = LoadInto(1, items[0]);
    Preloading(a);
    // Player 1 stays loaded for two reasons: it lacks poAutoLoad, and its item lies before the
    // insertion. Player 0's item moves from index 1 to 2, behind the new one, and is no longer the
    // right preload.
    b.SetOptions(b.GetOptions() - TPlayerControlOptions{poAutoLoad});
    control->Insert(1, IBaseList::TItem(Silence(30).get()));
    EXPECT_EQ(a.GetState(), psEmpty);
    EXPECT_EQ(b.GetState(), psLoaded);
}

TEST_F(PlaybackControlListsTest, MovingAcrossPreloadedItems) {
    auto items = AddItems(5);
    TOrdinaryPlayerControl& a = LoadInto(0, items[1]);
    TOrdinaryPlayerControl& b = LoadInto(1, items[4]);
    Preloading(a);
    Preloading(b);
    // The move touches indexes 0 to 2. Player 0's item at 1 lies inside and slips to 0, so it is
    // unloaded; player 1's at 4 is unaffected.
    control->Move(0, 2);
    EXPECT_EQ(a.GetState(), psEmpty);
    EXPECT_EQ(b.GetState(), psLoaded);
}

TEST_F(PlaybackControlListsTest, DeletionsGoToTheRecycleBinInOrder) {
    auto items = AddItems(4);
    {
        // The bracket makes one batch of both deletions, and the bin keeps their order, 1 above 2.
        // The second call uses index 0 again because item 2 has moved up.
        TUpdateBracket bracket(control.get());
        control->Delete(0);
        control->Delete(0);
    }
    TRef<IRecycleBinPlaylist> bin = instance->GetRecycleBin();
    ASSERT_EQ(bin->GetCount(), 2);
    EXPECT_EQ(bin->GetItem(0)->GetTitle(), "1");
    EXPECT_EQ(bin->GetItem(1)->GetTitle(), "2");
    {
        // Deleted and inserted again: a move.
        TUpdateBracket bracket(control.get());
        // Index 0 is now item 3, the very object that is added again before the bracket closes, so
        // nothing reaches the bin.
        control->Delete(0);
        control->Add(IBaseList::TItem(items[2].get()));
    }
    EXPECT_EQ(bin->GetCount(), 2);
    // Clearing does not count as deleting: the two items left in the list do not go to the bin.
    control->Clear();
    EXPECT_EQ(bin->GetCount(), 2);
}

} // namespace
} // namespace kestrova::test
