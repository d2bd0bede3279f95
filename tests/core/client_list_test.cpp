// The client list (weak and strong entries, copies, use from several threads) and the observe
// adapter.
#include "core/base_message.h"
#include "core/client_list.h"
#include "core/observe_adapter.h"
#include "support/test_instance.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova::test {
namespace {

// Adds nothing to the counted base, so RefCount() shows just the references taken by the tests and
// by the list.
class TService final : public TRefCounted {};

// The result is a temporary that counts until its statement ends. The tests therefore read
// RefCount() in statements of their own.
TRef<IInterface> Intf(const TRef<TService>& service) {
    return TRef<IInterface>(service.get());
}

class ClientListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list->Add(Intf(a));
        list->Add(Intf(b));
        list->AddStrong(Intf(c));
    }
    // Some tests have removed a or d by then, so this relies on Remove accepting an entry the list
    // no longer has. The strong entry c needs no removal, because the list holds its own reference
    // to it.
    void TearDown() override {
        // Owners of weak entries remove them before they end.
        list->Remove(Intf(a));
        list->Remove(Intf(b));
    }
    TRef<TService> a = MakeRef<TService>(), b = MakeRef<TService>(), c = MakeRef<TService>();
    // Declared after the services: members end in reverse order, so the fixture lets go of the
    // list before it lets go of a, b and c.
    TRef<TClientList> list = MakeRef<TClientList>();
};

TEST_F(ClientListTest, WeakEntriesComeFirstAndAreNotCounted) {
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItem(0), Intf(a));
    EXPECT_EQ(list->GetItem(1), Intf(b));
    EXPECT_EQ(list->GetItem(2), Intf(c));
    EXPECT_EQ(a->RefCount(), 1) << "the list holds no reference to a weak entry";
    // One reference is the fixture's member, the other the list's.
    EXPECT_EQ(c->RefCount(), 2);
    EXPECT_THROW(list->GetItem(3), EListError);
    EXPECT_THROW(list->GetItem(-1), EListError);
    list->Remove(Intf(a));
    // Removal closes the gap: a, b, c becomes b, c, and b moves from index 1 to 0.
    EXPECT_EQ(list->GetItem(0), Intf(b));
    EXPECT_EQ(list->GetCount(), 2);
    list->Remove(Intf(c));
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(ClientListTest, InsertPlacesAmongTheWeakEntries) {
    auto d = MakeRef<TService>();
    list->Insert(1, Intf(d));
    EXPECT_EQ(list->GetItem(1), Intf(d));
    EXPECT_EQ(list->GetItem(2), Intf(b));
    EXPECT_EQ(list->GetItem(3), Intf(c));
    // The list is a, d, b, c by now. The three weak entries take 0 to 2 and the strong one 3, so 4
    // is out of range for an insertion.
    EXPECT_THROW(list->Insert(4, Intf(d)), EListError) << "past the weak entries";
    // d is a local and was inserted weakly, so it has to leave the list before the test body ends.
    list->Remove(Intf(d));
}

TEST_F(ClientListTest, ClonesKeepTheSplit) {
    TRef<IClientList> clone = list->Clone();
    list->Remove(Intf(a));
    EXPECT_EQ(clone->GetCount(), 3);
    EXPECT_EQ(clone->GetItem(0), Intf(a));
    EXPECT_EQ(clone->GetItem(2), Intf(c));
    // Three references: the fixture's member, the list and the clone.
    EXPECT_EQ(c->RefCount(), 3) << "the clone holds its strong entry";
    clone->Insert(0, Intf(b));
    EXPECT_EQ(clone->GetItem(0), Intf(b)) << "a clone's weak entries stay weak";
    // Ends the clone while weak entries are still in it. Unlike the list in the death test below,
    // it has to get through this in a debug build too.
    clone.Reset();

    TInterfaceList all = list->CloneStrong();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], Intf(b));
    EXPECT_EQ(all[1], Intf(c));
    // One reference is the fixture's, the other the plain list's. CloneStrong turns weak entries
    // into counted ones, so its result stays usable after the entries leave the client list.
    EXPECT_EQ(b->RefCount(), 2) << "the plain list holds every entry";
}

TEST(ClientListThreadsTest, AddingRemovingAndReadingAtOnce) {
    auto list = MakeRef<TClientList>();
    auto keep = MakeRef<TService>();
    list->AddStrong(Intf(keep));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The list can be captured by
        // reference, as the joins below keep it alive longer than the threads.
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 500; ++i) {
                auto mine = MakeRef<TService>();
                if (t % 2 == 0)
                    list->Add(Intf(mine));
                else
                    list->AddStrong(Intf(mine));
                // Count and item are read in two separate calls, so the list may shrink in between
                // and an index that was valid can throw.
                for (int32_t n = list->GetCount() - 1; n >= 0; --n) {
                    try {
                        EXPECT_TRUE(list->GetItem(n));
                    } catch (const EListError&) {
                        // another thread removed an entry meanwhile
                    }
                }
                // The result is dropped at once. The call is there to take references to the other
                // threads' entries while those are being removed.
                list->CloneStrong();
                list->Remove(Intf(mine));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each of the 4 x 500 entries was removed by the thread that added it, which leaves the one
    // added before the start.
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItem(0), Intf(keep));
}

// The owner lives outside the block, so the list ends with a live weak entry in it.
// EXPECT_DEBUG_DEATH expects the death where NDEBUG is not defined and otherwise just runs the
// block.
TEST(ClientListDeathTest, AWeakEntryLeftAtTheEndIsCaughtInDebugBuilds) {
    auto owner = MakeRef<TService>();
    EXPECT_DEBUG_DEATH(
        {
            auto list = MakeRef<TClientList>();
            list->Add(Intf(owner));
        },
        "weak client entry");
}

TEST(ObserveAdapterTest, PostToObserversReachesEveryObservingQueue) {
    auto instance = NewTestInstance();
    {
        TInstanceRef inst(instance.get());
        auto adapter = New<TObserveAdapter>(inst);
        // Declared before the queues, whose callbacks refer to the recorders, so the queues are
        // destroyed first.
        TRecorder first, second;
        TDefaultMessageQueue firstQueue(inst, nullptr), secondQueue(inst, nullptr);
        firstQueue.SetOnMessage([&](const TMessageRef& m) { first.Record(m); });
        secondQueue.SetOnMessage([&](const TMessageRef& m) { second.Record(m); });
        firstQueue.Observe(adapter.get());
        secondQueue.Observe(adapter.get());
        TRef<IObserveAdapter> observable(adapter.get());
        observable->PostToObservers(NewMessage("INSTANCE_CHANGE", 0, {TVariant(int32_t{7})}));
        for (TRecorder* recorder : {&first, &second}) {
            ASSERT_TRUE(recorder->WaitFor(1));
            auto received = recorder->Received();
            EXPECT_EQ(received[0].type, "INSTANCE_CHANGE");
            EXPECT_EQ(received[0].sender, 0);
            EXPECT_EQ(received[0].data[0].AsInteger(), 7);
        }
        firstQueue.StopObserving(adapter.get());
        secondQueue.StopObserving(adapter.get());
    }
    // The inner block has ended the adapter, the queues and inst, so a reference that still exists
    // here was leaked.
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

} // namespace
} // namespace kestrova::test
