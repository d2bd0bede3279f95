/*
 * Checks how a list tells its observers about changes to itself, its items and their metadata, and
 * how it finds items by object ID. Observe() attaches the recorder, the list is then changed, and
 * the messages arrive on another thread. Tests therefore wait for a number of messages or read up
 * to a marker, which also lets them show that nothing was sent.
 */
#include "list_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class ObservableList : public TListFixture {};

TEST_F(ObservableList, AnItemChangeReachesTheObserverAsListItemChange) {
    auto item = Item("y");
    auto list = ListOf({Item("x"), item});
    Observe(list.get());
    item->SetValue(5, 6);
    // Delivery runs on the dispatch thread, so the message may not be there yet when SetValue()
    // returns. Without a received message the index 0 below would be invalid.
    ASSERT_TRUE(recorder.WaitFor(1));
    auto received = recorder.Received()[0];
    EXPECT_EQ(received.type, "LIST_ITEMCHANGE");
    EXPECT_EQ(received.sender, list->GetObjectID());
    ASSERT_EQ(received.data.size(), 2u);
    EXPECT_EQ(received.data[0].VarType(), TVarType::vtInt64);
    EXPECT_EQ(received.data[0].AsInt64(), item->GetObjectID());
    EXPECT_EQ(received.data[1].VarType(), TVarType::vtLongWord);
    EXPECT_EQ(received.data[1].AsLongWord(), 6u);
    EXPECT_EQ(received.threadName, "DispatchThread");
}

TEST_F(ObservableList, ChangesOfObjectsNotInTheListYieldNothing) {
    auto gone = Item("gone");
    auto list = ListOf({gone, Item("x")});
    list->Remove(Unknown(gone));
    Observe(list.get());
    // The list is told of the change directly, with the ID of an item it no longer holds. It has
    // to drop the report.
    list->ItemChanged(1, gone->GetObjectID());
    gone->SetValue(4); // no longer observed either
    EXPECT_TRUE(ReceivedUpToMarker(list.get()).empty());
}

TEST_F(ObservableList, OneBracketPostsListThenItemThenMetadataChanges) {
    auto y = Item("y"), z = Item("z");
    auto list = ListOf({y, z}, true);
    auto zMetadata = Supports<IObservable>(list->GetListItemMetadata(1));
    Observe(list.get());
    list->BeginUpdate();
    list->Add(Unknown(Item("new")));
    list->ItemChanged(1, y->GetObjectID());
    list->MetadataChanged(4, zMetadata->GetObjectID());
    // The second report for y is merged with the first: 1 | 8 = 9. The metadata report sits
    // between them, yet it is sent last, because the kinds of change are posted one after the
    // other.
    list->ItemChanged(8, y->GetObjectID());
    list->EndUpdate();
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].type, "LIST_CHANGE");
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdBLContent);
    EXPECT_EQ(received[1].type, "LIST_ITEMCHANGE");
    EXPECT_EQ(received[1].data[0].AsInt64(), y->GetObjectID());
    EXPECT_EQ(received[1].data[1].AsLongWord(), 9u);
    EXPECT_EQ(received[2].type, "LIST_METADATACHANGE");
    // The report was made with the ID of the metadata, but the observer is given the ID of the
    // item it belongs to.
    EXPECT_EQ(received[2].data[0].AsInt64(), z->GetObjectID());
    EXPECT_EQ(received[2].data[1].AsLongWord(), 4u);
}

TEST_F(ObservableList, PendingItemChangesFollowTheOrderOfEachItemsLatestChange) {
    auto x = Item("x"), y = Item("y");
    auto list = ListOf({x, y});
    Observe(list.get());
    list->BeginUpdate();
    list->ItemChanged(1, x->GetObjectID());
    list->ItemChanged(2, y->GetObjectID());
    // The second change moves x behind y and joins its flags: 1 | 4 = 5.
    list->ItemChanged(4, x->GetObjectID());
    list->EndUpdate();
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].data[0].AsInt64(), y->GetObjectID());
    EXPECT_EQ(received[1].data[0].AsInt64(), x->GetObjectID());
    EXPECT_EQ(received[1].data[1].AsLongWord(), 5u);
}

TEST_F(ObservableList, UpdateStateStepsForItemChangesButNotForMetadataAlone) {
    auto x = Item("x");
    auto list = ListOf({x}, true);
    const int32_t state = list->GetUpdateState();
    Observe(list.get());
    list->MetadataChanged(2, Supports<IObservable>(list->GetListItemMetadata(0))->GetObjectID());
    EXPECT_EQ(list->GetUpdateState(), state);
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_METADATACHANGE");
    // The state is read afresh here so that only the step made by ItemChanged() is compared.
    const int32_t afterMarker = list->GetUpdateState();
    list->ItemChanged(2, x->GetObjectID());
    EXPECT_EQ(list->GetUpdateState(), NextUpdateState(afterMarker));
}

TEST_F(ObservableList, FindsByObjectIDOrAnswersNothing) {
    auto x = Item("x"), y = Item("y");
    auto list = ListOf({x, y}, true);
    auto yMetadata = Supports<IObservable>(list->GetListItemMetadata(1));
    EXPECT_EQ(list->IndexOfID(y->GetObjectID()), 1);
    // Items and metadata have IDs of their own, and neither search accepts the other's: an index
    // search answers -1, an object search an empty reference.
    EXPECT_EQ(list->IndexOfID(yMetadata->GetObjectID()), -1);
    EXPECT_EQ(list->FindByID(x->GetObjectID()).get(), static_cast<IObservable*>(x.get()));
    EXPECT_FALSE(list->FindByID(12345));
    EXPECT_EQ(list->FindByMetadataID(yMetadata->GetObjectID()).get(),
              static_cast<IObservable*>(y.get()));
    EXPECT_FALSE(list->FindByMetadataID(y->GetObjectID()));
}

} // namespace
} // namespace kestrova::test
