/*
 * Checks where a multi-playlist puts items in time, region and level when it takes in a playlist
 * or a container. The fixture's helpers build the input, and the tests read the placed entries
 * back through GetItem and GetMetadata. Two errors are covered as well, a chain with an item that
 * has no cue positions and containers nested past the limit, and so is the way to the class
 * through the factory.
 */
#include "multi_playlist_test_support.h"
#include "playlist/break_playlist_item.h"
#include "playlist/playlist_registration.h"

namespace kestrova::test {

namespace {

class MultiPlaylistTest : public TCueableFixture {
protected:
    // Members live until the fixture object is destroyed, which is after the base TearDown;
    // emptying them here lets the items go first.
    void TearDown() override {
        a = b = nullptr;
        TCueableFixture::TearDown();
    }
    TRef<TMultiPlaylist> NewMulti() { return New<TMultiPlaylist>(Inst()); }
    TRef<IPlaylist> PlaylistOf(std::initializer_list<TRef<TPlaylistItem>> items) {
        auto list = New<TPlaylist>(Inst());
        for (const auto& item : items)
            list->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(item.get())));
        return TRef<IPlaylist>(list.get());
    }
    static TRef<IPlaylistItem> AsItem(const TRef<TPlaylistItem>& item) {
        return TRef<IPlaylistItem>(item.get());
    }
    // A of 200 s ending at 180 s, B of 100 s cued in at 2 s.
    void MakeAB() {
        a = NewCueable(200);
        a->SetCuePosition(ptCueOut, 180);
        b = NewCueable(100);
        b->SetCuePosition(ptCueIn, 2);
    }
    // count containers, each holding the next; the innermost holds a cueable item of 10 s.
    TRef<TTestContainer> NestedContainers(int count) {
        // In the first round inner is the cueable item, later the container made last: a count of
        // 2 gives container, container, item. A count of 0 returns an empty reference.
        TRef<TPlaylistItem> inner = NewCueable(10);
        TRef<TTestContainer> outer;
        for (int i = 0; i < count; ++i) {
            outer = New<TTestContainer>(Inst());
            outer->GetPlaylist()->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(inner.get())));
            inner = outer;
        }
        return outer;
    }

    TRef<TTestCueableItem> a, b;
};

} // namespace

TEST_F(MultiPlaylistTest, APlaylistIsChainedOnTheTimeline) {
    MakeAB();
    auto multi = NewMulti();
    EXPECT_EQ(multi->GetDuration(), 0.0);
    // A starts at 10 and is cued out at 180, so B is to sound at 190; being cued in at 2 s, it
    // gets the offset 190 - 2 = 188.
    multi->AddPlaylist(PlaylistOf({a, b}), 10, false, 0, 0, 0);
    ASSERT_EQ(multi->GetCount(), 2);
    EXPECT_EQ(multi->GetMetadata(0)->GetOffset(), 10.0);
    EXPECT_EQ(multi->GetMetadata(1)->GetOffset(), 188.0);
    EXPECT_EQ(multi->GetDuration(), 188.0 + 98.0);

    auto spaced = NewMulti();
    // The last argument is a gap put between the items: 0 + 180 - 2 + 5 = 183.
    spaced->AddPlaylist(PlaylistOf({a, b}), 0, false, 4, 1, 5);
    EXPECT_EQ(spaced->GetMetadata(1)->GetOffset(), 183.0);
    EXPECT_EQ(spaced->GetMetadata(1)->GetRegion(), 4);
    EXPECT_EQ(spaced->GetMetadata(1)->GetLevel(), 1);
    TRegions four;
    four.set(4);
    EXPECT_EQ(spaced->GetRegions(), four);
}

TEST_F(MultiPlaylistTest, AnItemThatIsNotCueableStopsTheChain) {
    MakeAB();
    auto multi = NewMulti();
    try {
        auto breakItem = New<TBreakPlaylistItem>(Inst());
        // A is placed before the break item raises the error, and B is not reached. What was added
        // stays, so a caller that catches the error holds a partly filled multi-playlist.
        multi->AddPlaylist(PlaylistOf({a, TRef<TPlaylistItem>(breakItem.get()), b}), 0, false, 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Item 'Automation Break Point (BREAK)' is not cueable.");
    }
    ASSERT_EQ(multi->GetCount(), 1);
    EXPECT_EQ(multi->GetItem(0).get(), static_cast<IPlaylistItem*>(a.get()));
}

TEST_F(MultiPlaylistTest, ARegionContainerExpandsIntoItsRegions) {
    auto container = New<TTestRegionContainer>(Inst());
    auto first = NewCueable(10);
    auto third = NewCueable(20);
    container->GetContent(1)->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(first.get())));
    container->GetContent(2); // made, but empty
    container->GetContent(3)->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(third.get())));
    auto multi = NewMulti();
    // Region 3 starts at 7 as well, not after the 10 s of region 1, because regions run side by
    // side. The level 2 passed in becomes 3, as the contents lie one container deeper.
    multi->AddItem(AsItem(container), 7, true, 0, 2);
    ASSERT_EQ(multi->GetCount(), 2);
    EXPECT_EQ(multi->GetItem(0).get(), static_cast<IPlaylistItem*>(first.get()));
    EXPECT_EQ(multi->GetMetadata(0)->GetRegion(), 1);
    EXPECT_EQ(multi->GetMetadata(1)->GetRegion(), 3);
    EXPECT_EQ(multi->GetMetadata(1)->GetLevel(), 3);
    EXPECT_EQ(multi->GetMetadata(1)->GetOffset(), 7.0);
    EXPECT_FALSE(multi->GetMetadata(1)->GetExpanded());

    auto unexpanded = NewMulti();
    unexpanded->AddItem(AsItem(container), 7, false, 5, 0);
    ASSERT_EQ(unexpanded->GetCount(), 1);
    EXPECT_EQ(unexpanded->GetItem(0).get(), static_cast<IPlaylistItem*>(container.get()));
}

TEST_F(MultiPlaylistTest, ContainersNestedTooDeeplyStopTheExpansion) {
    auto multi = NewMulti();
    // Starting from level 0, each container on the way down adds one, so 32 of them put the
    // innermost item at level 32. That is the deepest nesting accepted; one more raises the error.
    multi->AddItem(AsItem(NestedContainers(32)), 0, true, 0, 0);
    ASSERT_EQ(multi->GetCount(), 1);
    EXPECT_EQ(multi->GetMetadata(0)->GetLevel(), 32);

    auto tooDeep = NewMulti();
    try {
        tooDeep->AddItem(AsItem(NestedContainers(33)), 0, true, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Containers are nested too deeply.");
    }

    auto itself = New<TTestContainer>(Inst());
    // A container that holds itself has no innermost item, so the depth limit is what ends the
    // expansion.
    itself->GetPlaylist()->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(itself.get())));
    EXPECT_THROW(NewMulti()->AddItem(AsItem(itself), 0, true, 0, 0), Exception);
    itself->GetPlaylist()->Clear(); // the container held itself
}

} // namespace kestrova::test

namespace kestrova::test {

TEST_F(MultiPlaylistTest, TheFactoryMakesMultiPlaylists) {
    RegisterPlaylistCreators(*factory);
    TRef<IMultiPlaylist> multi = factory->CreateMultiPlaylist();
    ASSERT_TRUE(Supports<TMultiPlaylist>(multi));
    EXPECT_EQ(multi->GetXMLNodeName(), "MultiPlaylist");
}

} // namespace kestrova::test
