// Container items: content, cue data, duration and Start Next, the region selection of the
// source, stored forms and the nesting limits.
#include "core/container_items.h"
#include "core/audio_device_list.h"
#include "playable_items_fixture.h"
#include "playlist/internal/container_links.h"

namespace kestrova::test {
namespace {

// Region devices are kept in regionDevices as well as in the list, because the tests read from the
// fakes themselves which calls they got.
class ContainerTest : public TPlayableItemsFixture {
protected:
    TRef<TContainerPlaylistItem> NewContainer() { return New<TContainerPlaylistItem>(Inst()); }
    TRef<IPlaylistItem> AsItem(IPlaylistItem* item) { return TRef<IPlaylistItem>(item); }
    // Device names count from 1 and match the region they serve: with count 2, region 2 is played
    // by R2, found at regionDevices[1]. Region 0 has no entry, since it belongs to the main
    // device. Each call appends to regionDevices, so a test that calls this again and indexes the
    // vector has to clear it first.
    TRef<TPlaybackDeviceList> RegionDevices(int count) {
        auto list = New<TPlaybackDeviceList>(Inst());
        for (int i = 1; i <= count; ++i) {
            auto regionDevice = NewDevice("R" + std::to_string(i));
            regionDevices.push_back(regionDevice);
            list->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(regionDevice.get())));
        }
        return list;
    }
    // A container whose items play in regions 0 and 2.
    TRef<TContainerPlaylistItem> ContainerInRegions0And2() {
        auto container = NewContainer();
        Add(container->GetPlaylist(), AsItem(NewSilence(10).get()));
        // Region 0 is the container's own playlist. The content for region 2 sits one level lower,
        // in a region container, so a search of the top-level entries alone would not find it.
        auto regional = New<TRegionContainerPlaylistItem>(Inst());
        Add(regional->GetContent(2), AsItem(NewSilence(5).get()));
        Add(container->GetPlaylist(), AsItem(regional.get()));
        return container;
    }
    std::vector<TRef<TFakePlaybackDevice>> regionDevices;
};

TEST_F(ContainerTest, NewContainerIsEmpty) {
    auto container = NewContainer();
    EXPECT_EQ(container->GetTitle(), "Container");
    EXPECT_EQ(container->GetItemType(), pitContainer);
    EXPECT_EQ(container->GetInnerFadeDuration(), 2.0);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 0);
    EXPECT_FALSE(container->GetCapabilities().Contains(picPersistentCueData));
    EXPECT_TRUE(container->GetCapabilities().Contains(picCueable));
    ExpectThrowWithMessage([&] { container->BuildSource(Device(), nullptr); },
                           "Container is empty.");
}

TEST_F(ContainerTest, CueDataFollowTheEntries) {
    auto container = NewContainer();
    auto playlist = container->GetPlaylist();
    auto a = NewSilence(60, "A"), b = NewSilence(30, "B"), c = NewSilence(45, "C");
    for (auto* item : {a.get(), b.get(), c.get()})
        Add(playlist, AsItem(item));
    auto cueData = container->GetCueData();
    ASSERT_EQ(cueData->GetCount(), 3);
    // Each position is the sum of the durations before it: A at 0, B at 0 + 60 = 60, C at 60 + 30
    // = 90.
    const std::pair<TTimeValue, std::string> expected[] = {{0, "A"}, {60, "B"}, {90, "C"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cueData->GetItem(i)->GetPosition(), expected[i].first);
        EXPECT_EQ(cueData->GetItem(i)->GetParameters(), expected[i].second);
        EXPECT_EQ(cueData->GetItem(i)->GetDescription(), "Description");
    }
    // The cueData fetched before the removal is read again, so it has to follow the playlist and
    // not be a snapshot. Without B's 30, C moves from 90 to 60. The list is checked at once,
    // whereas the duration may arrive later and is waited for: 60 + 45 = 105.
    playlist->Remove(TRef<IInterface>(static_cast<IPlaylistItem*>(b.get())));
    ASSERT_EQ(cueData->GetCount(), 2);
    EXPECT_EQ(cueData->GetItem(1)->GetParameters(), "C");
    EXPECT_EQ(cueData->GetItem(1)->GetPosition(), 60);
    EXPECT_TRUE(WaitUntil([&] { return container->GetDuration() == 105; }));
}

TEST_F(ContainerTest, DurationAndStartNextFollowTheInnerPlaylist) {
    auto container = NewContainer();
    auto first = NewSilence(60), second = NewSilence(30);
    Add(container->GetPlaylist(), AsItem(first.get()));
    Add(container->GetPlaylist(), AsItem(second.get()));
    EXPECT_TRUE(WaitUntil([&] { return container->GetDuration() == 90; }));
    EXPECT_EQ(container->GetCuePosition(ptStartNext), 0);

    // The second item starts at 60, so its Start Next at 20 becomes 60 + 20 = 80 for the
    // container. The duration stays at 60 + 30 = 90, because the cue point does not shorten the
    // item itself.
    second->SetCuePosition(ptStartNext, 20); // the playlist now ends earlier than its duration
    EXPECT_TRUE(WaitUntil([&] { return container->GetCuePosition(ptStartNext) == 80; }));
    EXPECT_EQ(container->GetDuration(), 90);
}

// Which devices are asked for which regions.
TEST_F(ContainerTest, SourcesPerRegion) {
    auto alone = NewContainer();
    Add(alone->GetPlaylist(), AsItem(NewSilence(10).get()));
    auto single = Fake(alone->BuildSource(Device(), nullptr));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->Label, "Main:Multi");
    EXPECT_EQ(single->Region, 0);

    auto container = ContainerInRegions0And2();
    device->Calls.clear();
    // Regions 0 and 2 give two sources, the main one first. R1 is in the list but adds none, since
    // nothing plays in region 1; the index in Sources is therefore not a region number.
    auto slave = Supports<TFakeSlaveSource>(container->BuildSource(Device(), RegionDevices(2)));
    ASSERT_TRUE(slave);
    ASSERT_EQ(slave->Sources.size(), 2u);
    EXPECT_EQ(Fake(slave->Sources[0])->Label, "Main:Multi");
    EXPECT_EQ(Fake(slave->Sources[0])->Region, 0);
    EXPECT_EQ(Fake(slave->Sources[1])->Label, "R2:Multi");
    EXPECT_EQ(Fake(slave->Sources[1])->Region, 2);
    ASSERT_FALSE(regionDevices[1]->Calls.empty());
    // The device is asked for region 2 alone, and on behalf of the outer container, although the
    // content lies in the region container inside it.
    const TDeviceCall& call = regionDevices[1]->Calls.back();
    EXPECT_TRUE(call.Regions.test(2));
    EXPECT_EQ(call.Regions.count(), 1u);
    EXPECT_FALSE(call.Failsafe);
    EXPECT_EQ(call.Item.get(), static_cast<IPlaylistItem*>(container.get()));

    // Emptied so that regionDevices[0] is the new R1 and not the one from the build above.
    regionDevices.clear();
    auto mainOnly = Fake(container->BuildSource(Device(), RegionDevices(1)));
    ASSERT_TRUE(mainOnly) << "region 2 has no device: the main source alone";
    EXPECT_EQ(mainOnly->Label, "Main:Multi");
    EXPECT_EQ(regionDevices[0]->Calls.size(), 0u) << "region 1 plays nothing here";
}

TEST_F(ContainerTest, FailsafeAndMultiRegionDevices) {
    instance->SetOptions(TGlobalOptions{goFailsafeContainers});
    auto container = ContainerInRegions0And2();
    container->BuildSource(Device(), nullptr);
    EXPECT_TRUE(device->Calls.back().Failsafe);

    auto multiRegion = NewDevice("MR", {pdcMultiRegion});
    // A device with the multi-region capability gets the whole container in one MultiRegion call,
    // so neither a slave source nor the listed region devices appear in the result. Failsafe is
    // off in this call even though the option is still set.
    auto source = Fake(container->BuildSource(TRef<IPlaybackDevice>(multiRegion.get()),
                                              RegionDevices(2)));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Label, "MR:MultiRegion");
    int multiRegionCalls = 0;
    for (const TDeviceCall& call : multiRegion->Calls)
        if (call.Operation == "MultiRegion") {
            ++multiRegionCalls;
            EXPECT_FALSE(call.Failsafe);
        } else {
            EXPECT_EQ(call.Operation, "VirtualFile") << "only the inner items' own sources";
        }
    EXPECT_EQ(multiRegionCalls, 1);
}

TEST_F(ContainerTest, InnerDurationsComeFromTheirSourcesAndFailuresPassThrough) {
    auto container = NewContainer();
    auto inner = NewSilence(10);
    Add(container->GetPlaylist(), AsItem(inner.get()));
    // Every source the fake builds now claims 12.5, so the inner item, made with 10, can only read
    // 12.5 if building the container passed the source's length back to it.
    device->OnBuild = [](const TDeviceCall& call) {
        return TRef<IAudioSource>(MakeRef<TFakeAudioSource>(12.5, call.Operation).get());
    };
    container->BuildSource(Device(), nullptr);
    EXPECT_EQ(inner->GetDuration(), 12.5);

    device->OnBuild = [](const TDeviceCall&) -> TRef<IAudioSource> {
        throw Exception("device gone");
    };
    ExpectThrowWithMessage([&] { container->BuildSource(Device(), nullptr); }, "device gone");
    // The title is set from a second thread because a recursive lock would let this thread in even
    // while still held. If the failed build kept the lock, join would not return.
    std::thread other([&] { container->SetTitle("free"); });
    other.join();
    EXPECT_EQ(container->GetTitle(), "free") << "the lock is free after the failure";
}

TEST_F(ContainerTest, StoredForms) {
    auto container = NewContainer();
    Add(container->GetPlaylist(), AsItem(NewSilence(10, "A").get()));
    // The duration follows the content through the dispatcher: both sides wait for it.
    ASSERT_TRUE(WaitUntil([&] { return container->GetDuration() == 10; }));
    const std::string xml = ElementOf(*container, {});
    const std::string inner = Inner(xml);
    const size_t playlistAt = inner.find("<Playlist>");
    ASSERT_NE(playlistAt, std::string::npos) << xml;
    EXPECT_LT(playlistAt, inner.find("<InnerFadeDuration>2.000</InnerFadeDuration>"));
    EXPECT_FALSE(Has(inner, "Metadata"));

    auto loaded = New<TContainerPlaylistItem>(Inst());
    loaded->LoadFromXML(LoadXMLString(xml)->DocumentElement());
    ASSERT_TRUE(WaitUntil([&] { return loaded->GetDuration() == 10; }));
    EXPECT_EQ(ElementOf(*loaded, {}), xml) << "save, load, save is byte-identical";
    ASSERT_EQ(loaded->GetPlaylist()->GetCount(), 1);

    // The 5 differs from the default 2.0, so keeping the value can be told from resetting it. The
    // playlist behaves the other way: an element without Playlist leaves the container empty,
    // although it held one item.
    loaded->SetInnerFadeDuration(5);
    loaded->LoadFromXML(LoadXMLString("<PlaylistItem Class=\"Container\"/>")->DocumentElement());
    EXPECT_EQ(loaded->GetPlaylist()->GetCount(), 0);
    EXPECT_EQ(loaded->GetInnerFadeDuration(), 5) << "a missing InnerFadeDuration keeps it";

    auto tree = container->Save();
    EXPECT_EQ(tree->FindNumber("InnerFadeDuration", 0), 2.0);
    TRef<IPersistentObject> playlistTree;
    EXPECT_TRUE(tree->FindObject("Playlist", playlistTree));
    auto fromTree = NewContainer();
    fromTree->Load(tree);
    EXPECT_EQ(fromTree->GetPlaylist()->GetCount(), 1);

    container->SetInnerFadeDuration(3.5);
    container->SetFadeDuration(1.5);
    auto copy = NewContainer();
    copy->Assign(TRef<IPersistentListItem>(container.get()));
    EXPECT_EQ(copy->GetInnerFadeDuration(), 3.5);
    EXPECT_EQ(copy->GetFadeDuration(), 1.5);
    ASSERT_EQ(copy->GetPlaylist()->GetCount(), 1);
    // Assign copies the entries instead of sharing them: the pointers differ while the stored
    // forms are equal.
    EXPECT_NE(copy->GetPlaylist()->GetItem(0).get(), container->GetPlaylist()->GetItem(0).get());
    EXPECT_EQ(ElementOf(*copy, {}), ElementOf(*container, {}));
}

TEST_F(ContainerTest, AContainerCannotHoldItself) {
    auto outer = NewContainer();
    auto inner = NewContainer();
    Add(outer->GetPlaylist(), AsItem(inner.get()));
    ExpectThrowWithMessage([&] { Add(outer->GetPlaylist(), AsItem(outer.get())); },
                           "A container cannot contain itself.");
    // The refusal has to look down through the levels: inner already sits in outer, so outer in
    // inner would close a loop. Region contents count as well; below, the path would be outer,
    // inner, regional, outer.
    ExpectThrowWithMessage([&] { Add(inner->GetPlaylist(), AsItem(outer.get())); },
                           "A container cannot contain itself.");
    auto regional = New<TRegionContainerPlaylistItem>(Inst());
    Add(inner->GetPlaylist(), AsItem(regional.get()));
    ExpectThrowWithMessage([&] { Add(regional->GetContent(3), AsItem(outer.get())); },
                           "A container cannot contain itself.");
    // The refused entries left nothing behind: inner holds only regional. Region 3 does not count
    // as having content, though GetContent(3) was called for the attempt.
    EXPECT_EQ(inner->GetPlaylist()->GetCount(), 1);
    EXPECT_FALSE(regional->HasContent(3));
}

// The links behind the refusal, with stand-in addresses: removing an entry, and a container
// that goes, forget what they held, so the two may later be nested the other way round. (Done
// with real containers, the reversed nesting would take their locks in the reversed order.)
TEST(ContainerLinksTest, ForgetWhatIsTakenOut) {
    TContainerLinks links;
    int storage[6] = {}; // only their addresses are used
    auto item = [&](int i) { return reinterpret_cast<const IPlaylistItem*>(&storage[i]); };
    // A link names the list, its owner and the item put in, in this order. The list has its own
    // address because Unlink and ForgetPlaylist are told the list and not the owner.
    const void* outerContent = &storage[3];
    const void* innerContent = &storage[4];
    const void* deepContent = &storage[5];
    // outer (0) holds inner (1), inner holds deep (2).
    ASSERT_TRUE(links.LinkUnlessCycle(outerContent, item(0), item(1)));
    ASSERT_TRUE(links.LinkUnlessCycle(innerContent, item(1), item(2)));
    EXPECT_FALSE(links.LinkUnlessCycle(deepContent, item(2), item(0))) << "through two levels";
    EXPECT_FALSE(links.LinkUnlessCycle(outerContent, item(0), item(0))) << "itself";
    // Outer now reaches deep both directly and through inner. This also shows that the refused
    // link from deep to outer was not stored, as it would close a loop here.
    EXPECT_TRUE(links.LinkUnlessCycle(outerContent, item(0), item(2))) << "twice is no cycle";

    links.Unlink(outerContent, item(1));
    EXPECT_TRUE(links.LinkUnlessCycle(innerContent, item(1), item(0)));
    // Drops both links of this list, inner to deep and inner to outer. While inner still led to
    // deep, the next link, deep to inner, would be a loop.
    links.ForgetPlaylist(innerContent);
    EXPECT_TRUE(links.LinkUnlessCycle(deepContent, item(2), item(1)));
}

// Containers nested n deep, as a document.
std::string NestedContainers(int depth) {
    std::string xml = "<PlaylistItem Class=\"Silence\"><Duration>1.000</Duration></PlaylistItem>";
    for (int i = 0; i < depth; ++i)
        xml = "<PlaylistItem Class=\"Container\"><Playlist>" + xml + "</Playlist></PlaylistItem>";
    return xml;
}

TEST_F(ContainerTest, NestingDepthIsLimited) {
    auto deep = NewContainer();
    EXPECT_NO_THROW(deep->LoadFromXML(LoadXMLString(NestedContainers(32))->DocumentElement()));
    int levels = 0;
    // The visit starts with deep itself and covers 33 items; the silence at the bottom is no
    // container and adds 0, which leaves 32. One level more is refused on load.
    ForEachItem(TRef<IPlaylistItem>(deep.get()), [&](const TRef<IPlaylistItem>& item) {
        levels += Supports<IContainerPlaylistItem>(item) ? 1 : 0;
    });
    EXPECT_EQ(levels, 32);
    auto tooDeep = NewContainer();
    ExpectThrowWithMessage(
        [&] { tooDeep->LoadFromXML(LoadXMLString(NestedContainers(33))->DocumentElement()); },
        "Containers are nested too deeply.");
}

TEST_F(ContainerTest, HelpersMakeAndVisitContainers) {
    auto source = New<TPlaylist>(Inst());
    Add(TRef<IPlaylist>(source.get()), AsItem(NewSilence(1, "A").get()));
    Add(TRef<IPlaylist>(source.get()), AsItem(NewSilence(2, "B").get()));
    // The list passed with true gives copies of its entries, so their addresses differ from the
    // source's. The single item below, passed with false, goes into the new container as the same
    // object.
    auto fromList = CreateContainerItem(Inst(), TRef<IInterface>(static_cast<IPlaylist*>(source.get())), true);
    EXPECT_EQ(fromList->GetTitle(), "Container");
    ASSERT_EQ(fromList->GetPlaylist()->GetCount(), 2);
    EXPECT_NE(fromList->GetPlaylist()->GetItem(0).get(), source->GetItem(0).get());

    auto single = NewSilence(3, "C");
    auto fromItem = CreateContainerItem(Inst(), TRef<IInterface>(static_cast<IPlaylistItem*>(single.get())), false);
    ASSERT_EQ(fromItem->GetPlaylist()->GetCount(), 1);
    EXPECT_EQ(fromItem->GetPlaylist()->GetItem(0).get(), static_cast<IPlaylistItem*>(single.get()));

    auto regional = New<TRegionContainerPlaylistItem>(Inst());
    Add(regional->GetContent(4), AsItem(NewSilence(1, "R4").get()));
    regional->GetContent(2); // empty: not visited
    Add(fromList->GetPlaylist(), AsItem(regional.get()));
    std::vector<std::string> titles;
    ForEachItem(TRef<IPlaylistItem>(fromList.get()),
                [&](const TRef<IPlaylistItem>& item) { titles.push_back(item->GetTitle()); });
    // An item comes before its content, and the start item is included: the region container
    // follows A and B, then its R4.
    EXPECT_EQ(titles, (std::vector<std::string>{"Container", "A", "B", "Region Container", "R4"}));
}

} // namespace
} // namespace kestrova::test
