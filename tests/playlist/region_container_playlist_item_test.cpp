// Region containers: duration and Start Next over the regions, the silence fill, the contents
// made on demand, stored forms; the feature modules' registrations; the hook container.
#include "core/module_catalogue.h"
#include "core/module_list.h"
#include "playable_items_fixture.h"
#include "playlist/live_feed_module.h"
#include "playlist/regions_module.h"

namespace kestrova::test {
namespace {

// Builds region containers from silences of known length, so that durations and offsets can be
// worked out by hand.
class RegionContainerTest : public TPlayableItemsFixture {
protected:
    TRef<TRegionContainerPlaylistItem> NewRegional() {
        return New<TRegionContainerPlaylistItem>(Inst());
    }
    // Region 1: 60 s and 30 s; region 2: 120 s.
    TRef<TRegionContainerPlaylistItem> TwoRegions() {
        auto item = NewRegional();
        Add(item->GetContent(1), TRef<IPlaylistItem>(NewSilence(60, "A").get()));
        Add(item->GetContent(1), TRef<IPlaylistItem>(NewSilence(30, "B").get()));
        Add(item->GetContent(2), TRef<IPlaylistItem>(NewSilence(120, "C").get()));
        // Polled rather than read once, because the duration is updated through the dispatcher. It
        // settles at the longest region: max(60 + 30, 120) = 120.
        EXPECT_TRUE(WaitUntil([&] { return item->GetDuration() == 120; }));
        return item;
    }
    // The offset of each entry of the items to play, by title.
    static std::map<std::string, TTimeValue> Offsets(const TRef<IMultiPlaylist>& items) {
        // Keyed by title, so two entries with the same title would overwrite each other; the items
        // measured this way need distinct titles.
        std::map<std::string, TTimeValue> result;
        for (int32_t i = 0; i < items->GetCount(); ++i)
            result[items->GetItem(i)->GetTitle()] = items->GetMetadata(i)->GetOffset();
        return result;
    }
};

TEST_F(RegionContainerTest, DurationStartNextAndSilenceFill) {
    auto item = TwoRegions();
    EXPECT_EQ(item->GetTitle(), "Region Container");
    EXPECT_EQ(item->GetItemType(), pitUnknown);
    // Start Next falls at the end of the longest region, 120 s, not at the 90 s where region 1
    // runs out.
    EXPECT_EQ(item->GetCuePosition(ptStartNext), 120);

    auto none = Offsets(item->CreateAggregatedItems());
    // Each region counts from 0 and its items follow one another: B starts when A's 60 s are over,
    // while C in region 2 starts together with A.
    EXPECT_EQ(none, (std::map<std::string, TTimeValue>{{"A", 0}, {"B", 60}, {"C", 0}}));
    // Region 1 lasts 90 s against region 2's 120 s, so 30 s are missing. They go between A and B,
    // which moves B from 60 to 90; region 2 is already the longest, so C stays at 0.
    item->SetAutoFillMethod(afmSilence);
    auto filled = Offsets(item->CreateAggregatedItems());
    EXPECT_EQ(filled, (std::map<std::string, TTimeValue>{{"A", 0}, {"B", 90}, {"C", 0}}))
        << "region 1's 30 s spread over its one gap";

    // Region 1 falls 50 - 10 = 40 s short here, yet S must not be pushed back to make up for it.
    auto single = NewRegional();
    Add(single->GetContent(1), TRef<IPlaylistItem>(NewSilence(10, "S").get()));
    Add(single->GetContent(2), TRef<IPlaylistItem>(NewSilence(50, "T").get()));
    single->SetAutoFillMethod(afmSilence);
    ASSERT_TRUE(WaitUntil([&] { return single->GetDuration() == 50; }));
    EXPECT_EQ(Offsets(single->CreateAggregatedItems())["S"], 0) << "one item: no gap to fill";
}

TEST_F(RegionContainerTest, ContentsOnDemandAndRegions) {
    auto item = NewRegional();
    // Asking for a region's content makes an empty list for it, but an empty list does not count
    // as content: HasContent stays false and no element is written for region 4.
    EXPECT_EQ(item->GetContent(4)->GetCount(), 0);
    EXPECT_FALSE(item->HasContent(4));
    EXPECT_FALSE(Has(ElementOf(*item, {}), "RegionContent"));
    // Region numbers start at 1; both calls refuse 0 with an exception instead of treating it as
    // an empty region.
    EXPECT_THROW(item->GetContent(0), ERangeError);
    EXPECT_THROW(item->HasContent(0), ERangeError);

    // Two items in one region still set a single bit, and the bit number equals the region number.
    Add(item->GetContent(2), TRef<IPlaylistItem>(NewSilence(1).get()));
    Add(item->GetContent(2), TRef<IPlaylistItem>(NewSilence(2).get()));
    TRegions expected;
    expected.set(2);
    EXPECT_EQ(item->GetRegions(0), expected);
}

// A filtered value tree is what the item base writes through DoSaveFiltered.
class TFilteredRegional final : public TRegionContainerPlaylistItem {
public:
    using TRegionContainerPlaylistItem::TRegionContainerPlaylistItem;
    // Under the lock, as the item's own saves: the dispatcher may be updating the duration.
    TRef<IPersistentObject> Filtered() {
        TReadBracket lock(this);
        return DoSaveFiltered({pidComment});
    }
};

TEST_F(RegionContainerTest, StoredForms) {
    auto item = TwoRegions();
    const std::string plain = ElementOf(*item, {});
    EXPECT_TRUE(Has(plain, "<RegionContent Region=\"1\">")) << plain;
    EXPECT_TRUE(Has(plain, "<RegionContent Region=\"2\">"));
    // No AutoFill element is written before a fill method is set. Loading relies on the same rule
    // below, where a missing element reads as afmNone.
    EXPECT_FALSE(Has(plain, "AutoFill"));
    item->SetAutoFillMethod(afmSilence);
    const std::string xml = ElementOf(*item, {});
    EXPECT_TRUE(Has(xml, "</RegionContent><AutoFill>Silence</AutoFill>")) << xml;

    auto loaded = NewRegional();
    loaded->LoadFromXML(LoadXMLString(xml)->DocumentElement());
    EXPECT_EQ(loaded->GetAutoFillMethod(), afmSilence);
    EXPECT_EQ(loaded->GetContent(1)->GetCount(), 2);
    // Saving the loaded copy must give the same text again, so the round trip keeps everything the
    // XML carries, including the order of regions and items.
    EXPECT_EQ(ElementOf(*loaded, {}), xml);
    // Region numbers that are out of range or not numeric are skipped without an exception. The
    // same object is loaded each time, so a region count of 0 also shows that a load replaces the
    // two regions it held before.
    for (const char* region : {"0", "256", "x"}) {
        loaded->LoadFromXML(LoadXMLString(std::string("<PlaylistItem Class=\"RegionContainer\">"
                                                      "<RegionContent Region=\"") +
                                          region +
                                          "\"><PlaylistItem Class=\"Silence\"/></RegionContent>"
                                          "</PlaylistItem>")
                                ->DocumentElement());
        EXPECT_EQ(loaded->GetRegions(0).count(), 0u) << region;
        EXPECT_EQ(loaded->GetAutoFillMethod(), afmNone) << "a missing AutoFill";
    }

    // The value tree nests the contents: one Content object with a child per region, named by the
    // region number.
    auto tree = item->Save();
    TRef<IPersistentObject> contents, one;
    ASSERT_TRUE(tree->FindObject("Content", contents));
    EXPECT_TRUE(contents->FindObject("1", one));
    EXPECT_TRUE(contents->FindObject("2", one));
    auto filtered = New<TFilteredRegional>(Inst());
    Add(filtered->GetContent(1), TRef<IPlaylistItem>(NewSilence(5).get()));
    // With pidComment as the only property in the filter, the tree leaves the contents out even
    // though region 1 holds an item.
    EXPECT_FALSE(filtered->Filtered()->FindObject("Content", contents));
    auto fromTree = NewRegional();
    // Both items hold afmSilence before the load, so the check below passes as long as loading a
    // tree does not reset the method.
    fromTree->SetAutoFillMethod(afmSilence);
    fromTree->Load(tree);
    EXPECT_EQ(fromTree->GetAutoFillMethod(), afmSilence) << "the tree keeps the method";
    EXPECT_EQ(fromTree->GetContent(2)->GetCount(), 1);

    auto target = NewRegional();
    // Region 3 exists only in the target, so its disappearance shows that Assign replaces the
    // contents instead of merging them.
    Add(target->GetContent(3), TRef<IPlaylistItem>(NewSilence(7).get()));
    target->Assign(TRef<IPersistentListItem>(item.get()));
    EXPECT_FALSE(target->HasContent(3));
    EXPECT_EQ(target->GetContent(1)->GetCount(), 2);
    EXPECT_EQ(target->GetAutoFillMethod(), afmSilence);
}

TEST_F(RegionContainerTest, ModulesRegisterTheirItems) {
    auto regions = New<TRegionsModule>(Inst());
    auto liveFeed = New<TLiveFeedModule>(Inst());
    EXPECT_EQ(regions->GetID(), "Regions");
    EXPECT_EQ(regions->GetDescription(), "Regionalization support");
    EXPECT_EQ(liveFeed->GetID(), "LiveFeed");
    EXPECT_EQ(liveFeed->GetDescription(), "Live feed relaying");
    RegisterPlaylistLibrary(); // makes the item classes known by name
    // A separate factory keeps the fixture's registrations out of the lists below. The modules
    // register with the factory the instance has during Initialize, hence the swap around those
    // calls. The fixture's factory must be put back, since this one is a local that ends with the
    // test.
    TFactory own(*instance);
    instance->SetFactory(&own);
    regions->Initialize();
    liveFeed->Initialize();
    instance->SetFactory(factory.get());
    // Keeps the order in which the factory returns the classes; the comparisons below depend on
    // it.
    auto ids = [&](const TGUID& category) {
        std::vector<std::string> result;
        for (const auto& itemClass : own.GetClasses(category))
            result.push_back(itemClass->GetClassID());
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(IPlaylistItem::IID), (V{"RegionContainer", "LiveFeed", "InfiniteLiveFeed"}));
    EXPECT_EQ(ids(kAddablePlaylistItemCategory),
              (V{"RegionContainer", "LiveFeed", "InfiniteLiveFeed"}));
    // This category is narrower than the one before: LiveFeed is left out, InfiniteLiveFeed is
    // not.
    EXPECT_EQ(ids(kDBAddablePlaylistItemCategory), (V{"RegionContainer", "InfiniteLiveFeed"}));
    // Without the GUI library the pages are not known, and nothing stands in their place.
    EXPECT_TRUE(ids(kEditPlaylistItemPageCategory).empty());
    EXPECT_TRUE(ids(TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}")).empty());

    TModuleCatalogue catalogue;
    RegisterPlaylistModules(catalogue);
    // The catalogue goes by class name, not by the IDs "Regions" and "LiveFeed" checked above.
    EXPECT_TRUE(catalogue.Knows("TRegionsModule"));
    EXPECT_TRUE(catalogue.Knows("TLiveFeedModule"));
}

TEST_F(RegionContainerTest, HookContainer) {
    auto opener = NewSilence(2, "Opener"), sweeper = NewSilence(1, "Sweeper"),
         closer = NewSilence(3, "Closer");
    instance->SetRepositoryItem(riHookOpener, TRef<IPlaylistItem>(opener.get()));
    instance->SetRepositoryItem(riHookSweeper, TRef<IPlaylistItem>(sweeper.get()));
    instance->SetRepositoryItem(riHookCloser, TRef<IPlaylistItem>(closer.get()));
    auto items = New<TPlaylist>(Inst());
    for (const char* title : {"A", "B"}) {
        auto item = NewSilence(200, title);
        // The hook points lie inside the 200 s item and differ from each other, so the checks
        // below can tell which one became cue in, fade out and cue out.
        item->SetCuePosition(ptHookIn, 30);
        item->SetCuePosition(ptHookFade, 40);
        item->SetCuePosition(ptHookOut, 42);
        // Gives the source a cue data entry, so that the empty list on each hook below means it
        // was not carried over.
        item->GetCueData()->Add(TRef<IInterface>(NewTrack(5, {"X"}, "T").get()));
        Add(TRef<IPlaylist>(items.get()), TRef<IPlaylistItem>(item.get()));
    }
    auto container = factory->CreateHookContainer(TRef<IPlaylist>(items.get()));
    EXPECT_EQ(container->GetTitle(), "A, B");
    EXPECT_EQ(container->GetArtists()->GetText(), "Hook Container\r\n");
    EXPECT_TRUE(container->GetOptions().Contains(pioNoLogging));
    auto playlist = container->GetPlaylist();
    // Two items give five entries: the opener, two hooks with a sweeper between them, and the
    // closer. No sweeper follows the last hook.
    ASSERT_EQ(playlist->GetCount(), 5);
    std::vector<std::string> titles;
    for (int32_t i = 0; i < 5; ++i)
        titles.push_back(playlist->GetItem(i)->GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Opener", "A", "Sweeper", "B", "Closer"}));
    // The opener and the closer are the repository objects themselves, while the sweeper in the
    // list is a different object with the same title.
    EXPECT_EQ(playlist->GetItem(0).get(), static_cast<IPlaylistItem*>(opener.get()));
    EXPECT_NE(playlist->GetItem(2).get(), static_cast<IPlaylistItem*>(sweeper.get()));
    EXPECT_EQ(playlist->GetItem(4).get(), static_cast<IPlaylistItem*>(closer.get()));
    // Hooks sit at the odd positions, so i / 2 maps entry 1 to source 0 and entry 3 to source 1.
    // They are separate objects, so their cue points can differ from those of the source.
    for (int32_t i : {1, 3}) {
        auto hook = playlist->GetItem(i);
        EXPECT_NE(hook.get(), items->GetItem(i / 2).get());
        EXPECT_EQ(hook->GetCuePosition(ptCueIn), 30);
        EXPECT_EQ(hook->GetCuePosition(ptFadeOut), 40);
        EXPECT_EQ(hook->GetCuePosition(ptCueOut), 42);
        EXPECT_EQ(hook->GetCueData()->GetCount(), 0);
    }
}

} // namespace
} // namespace kestrova::test
