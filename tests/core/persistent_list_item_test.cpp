/*
 * Checks which change messages single list items and their metadata post, and how metadata depends
 * on its list. A test usually builds its objects first, then starts observing, makes one change
 * and reads the messages up to a marker, so that setup changes do not count. The metadata tests
 * share a fixture holding separate references to a list, its second item and that item's metadata,
 * which lets a test drop the list and go on using the metadata.
 */
#include "persistent_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

class PersistentListItem : public TPersistentFixture {};

struct TReloadCase {
    const char* name;
    // Has to give item the content of source; the three cases do so through XML, through a value
    // tree and directly.
    std::function<void(TTestItem& item, TTestItem& source)> reload;
};

class PersistentListItemReloads : public PersistentListItem,
                                  public ::testing::WithParamInterface<TReloadCase> {};

// Loading or assigning replaces the whole content: one "CHANGE" with every flag set.
TEST_P(PersistentListItemReloads, PostOneChangeWithEveryFlag) {
    auto item = NewItem("old");
    auto source = NewItem("new", 9);
    // Observing starts after NewItem has called its setters, so the only message expected is that
    // of the reload.
    queue->Observe(item.get());
    GetParam().reload(*item, *source);
    EXPECT_EQ(item->GetTitle(), "new");
    auto received = ReceivedUpToMarker(item.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "CHANGE");
    EXPECT_EQ(received[0].data[0].VarType(), TVarType::vtLongWord);
    // 4294967295 is 0xFFFFFFFF, all 32 bits set.
    EXPECT_EQ(received[0].data[0].AsLongWord(), 4294967295u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersistentListItemReloads,
    ::testing::Values(
        TReloadCase{"LoadFromXML",
                    [](TTestItem& item, TTestItem& source) {
                        item.LoadFromXML(
                            LoadXMLString(source.GetXMLUTF8(ofNone))->DocumentElement());
                    }},
        TReloadCase{"Load", [](TTestItem& item, TTestItem& source) { item.Load(source.Save()); }},
        TReloadCase{"Assign",
                    [](TTestItem& item, TTestItem& source) {
                        item.Assign(TRef<IPersistentListItem>(&source));
                    }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PersistentListItem, AssignHoldsTheSourcesBracketWhileCopying) {
    auto item = NewItem("old");
    auto source = NewItem("new");
    item->Assign(TRef<IPersistentListItem>(source.get()));
    // DoAssign stores the source's open bracket count in the target. The field starts at -1, so 1
    // shows both that the copy ran and that Assign had opened a bracket on the source; the 0 below
    // shows that it was closed again.
    EXPECT_EQ(item->sourceBracketsDuringAssign, 1);
    EXPECT_EQ(source->OpenBrackets(), 0);
}

TEST_F(PersistentListItem, CloneIsANewItemOfTheSameClassWithTheSameContent) {
    auto item = NewItem("song", 3);
    auto clone = Supports<TTestItem>(item->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), item.get());
    EXPECT_EQ(clone->GetTitle(), "song");
    EXPECT_EQ(clone->GetCounter(), 3);
}

class Metadata : public TPersistentFixture {
protected:
    void SetUp() override {
        TPersistentFixture::SetUp();
        // Index 1 is used so that a mix-up with the first item would show.
        list = NewList<TTestMetadataList>({"a", "b"});
        item = Supports<TTestItem>(list->GetListItem(1));
        metadata = Supports<TTestMetadata>(list->GetPersistentListItemMetadata(1));
    }

    TRef<TTestMetadataList> list;
    TRef<TTestItem> item;
    TRef<TTestMetadata> metadata;
};

TEST_F(Metadata, AChangeReachesTheListsObserversWithTheItemsID) {
    Observe(list.get());
    metadata->SetNote("cued");
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_METADATACHANGE");
    EXPECT_EQ(received[0].sender, list->GetObjectID());
    EXPECT_EQ(received[0].data[0].AsInt64(), item->GetObjectID());
    // The 2 is the value TTestMetadata::SetNote passes with its change.
    EXPECT_EQ(received[0].data[1].AsLongWord(), 2u);
}

TEST_F(Metadata, ItsOwnObserversGetMetadataChange) {
    queue->Observe(metadata.get());
    metadata->SetTag(4);
    auto received = ReceivedUpToMarker(metadata.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "METADATA_CHANGE");
    // Unlike the list's message above, the metadata's own message carries all 32 flag bits and no
    // item ID.
    EXPECT_EQ(received[0].data[0].AsLongWord(), 4294967295u);
    EXPECT_EQ(metadata->GetTag(), 4);
}

TEST_F(Metadata, AfterItsItemLeftTheListItReportsNothing) {
    Observe(list.get());
    list->Delete(1);
    // Reading here also takes the deletion's message out of the way, so the last check sees only
    // what SetNote might cause.
    EXPECT_EQ(ReceivedUpToMarker(list.get()).size(), 1u); // the deletion
    metadata->SetNote("late");
    EXPECT_TRUE(ReceivedUpToMarker(list.get()).empty());
}

TEST_F(Metadata, ARefusedDeletionKeepsItReporting) {
    class TKeepingList : public TTestMetadataList {
    public:
        using TTestMetadataList::TTestMetadataList;

    protected:
        // Clearing ioAllow refuses the deletion, so Delete returns false and the item's metadata
        // has to stay connected to the list.
        void ItemDeleting(const TItem&, const TItem&, int32_t, bool, bool& ioAllow) override {
            ioAllow = false;
        }
    };
    auto keeping = New<TKeepingList>(Inst());
    keeping->Add(IBaseList::TItem(NewItem("kept").get()));
    auto kept = Supports<TTestMetadata>(keeping->GetPersistentListItemMetadata(0));
    EXPECT_FALSE(keeping->Delete(0));
    Observe(keeping.get());
    kept->SetNote("still here");
    auto received = ReceivedUpToMarker(keeping.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_METADATACHANGE");
}

// Run under AddressSanitizer: a report to the freed list would be a use after free.
TEST_F(Metadata, OutlivingItsListItCanStillBeChanged) {
    Observe(metadata.get());
    // With the list and item references dropped, the metadata is held by the fixture's own
    // reference alone.
    list.Reset();
    item.Reset();
    metadata->SetNote("after the list");
    metadata->SetTag(8);
    EXPECT_EQ(metadata->GetNote(), "after the list");
    EXPECT_EQ(metadata->GetTag(), 8);
    auto received = ReceivedUpToMarker(metadata.get());
    // One message for each setter call: the changes still reach the metadata's observers without
    // the list.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, "METADATA_CHANGE");
}

TEST_F(Metadata, SharesTheListsLock) {
    EXPECT_EQ(metadata->Mutex(), list->Mutex());
    std::atomic<bool> started{false}, released{false}, setterSawRelease{false};
    // The setter thread has to wait in SetTag until EndUpdate, because the metadata uses the mutex
    // of the list.
    list->BeginUpdate();
    std::thread setter([&] {
        started = true;
        metadata->SetTag(5);
        // Read only after SetTag has returned, so it is true only if the call lasted until
        // released was set.
        setterSawRelease = released.load();
    });
    while (!started)
        std::this_thread::yield();
    // Give the setter the chance to get through if the lock did not hold it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must be set before EndUpdate; the other way round, a setter that waited correctly could
    // still read false.
    released = true;
    list->EndUpdate();
    // The join comes before the checks, as the thread writes to local variables of this test.
    setter.join();
    EXPECT_TRUE(setterSawRelease);
    EXPECT_EQ(metadata->GetTag(), 5);
}

} // namespace
} // namespace kestrova::test
