/*
 * Checks how TUpdateObject gathers changes between BeginUpdate and EndUpdate, tells its observers
 * and counts its update state, and then how objects are freed while their own messages are being
 * delivered. In the fixture a setter on the sample leads to a message, which the observing queue
 * hands to the recorder. Deliveries are asynchronous, so tests wait for an expected count, and let
 * the queue settle before claiming that nothing more came. The teardown tests count destructor
 * calls in global atomics, because the object itself may be gone when they look.
 */
#include "core/update_object.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

// Separate bits, so that changes made in one bracket can be joined with OR: 1 | 4 = 5.
constexpr TChangeFlags cdA = 1;
constexpr TChangeFlags cdB = 4;

class TSample : public TUpdateObject {
    KESTROVA_CLASS(TSample)
public:
    using TUpdateObject::TUpdateObject;
    // Two setters share cdA and one uses cdB, so a message's flags tell which kind of field
    // changed.
    void SetNumber(int32_t v) { LockedSetInteger(m_number, v, cdA); }
    void SetTitle(const std::string& v) { LockedSetString(m_title, v, cdB); }
    void SetLevel(double v) { LockedSetDouble(m_level, v, cdA); }
    int32_t Number() { return LockedGetInteger(m_number); }
    void ClearChangeMessage() { SetChangeMessage(""); }
    // Atomic, as the hook that reads it may run in a thread other than the one that sets it.
    std::atomic<bool> throwInFinishing{false};

protected:
    void UpdateFinishing() override {
        if (throwInFinishing) throw EMessage("hook failed");
    }

private:
    int32_t m_number = 0;
    std::string m_title;
    double m_level = 0.0;
};
KESTROVA_CLASS_IMPL(TSample)

// An observer owning a default queue, as domain objects do.
class TObserverFixture : public ::testing::Test {
protected:
    // Observing comes last, when the handler is in place, so no change of the sample can reach a
    // queue that has none.
    void SetUp() override {
        instance = NewTestInstance();
        queue = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        sample = New<TSample>(TInstanceRef(instance.get()));
        queue->Observe(sample.get());
    }
    // The queue must go here and not with the members: they are destroyed in reverse order, so the
    // recorder would die before the queue whose handler writes to it.
    void TearDown() override {
        queue->StopObserving(sample.get());
        sample.Reset();
        queue.reset();
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TDefaultMessageQueue> queue;
    TRecorder recorder;
    TRef<TSample> sample;
};

TEST_F(TObserverFixture, SettingTheCurrentValuePostsNothing) {
    // These are the sample's starting values. Setting them must neither post nor step the update
    // state.
    sample->SetNumber(0);
    sample->SetTitle("");
    sample->SetLevel(0.0);
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 0);
}

TEST_F(TObserverFixture, TwoSettersInOneBracketPostOneChangeWithBothFlags) {
    sample->BeginUpdate();
    sample->SetNumber(5);
    sample->SetTitle("x");
    sample->EndUpdate();
    ASSERT_TRUE(recorder.WaitFor(1));
    // WaitFor returns as soon as one message is there; settling gives a wrong second one time to
    // show up.
    Settle();
    auto received = recorder.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "CHANGE");
    ASSERT_EQ(received[0].data.size(), 1u);
    EXPECT_EQ(received[0].data[0].VarType(), TVarType::vtLongWord);
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdA | cdB);
    EXPECT_EQ(received[0].sender, sample->GetObjectID());
    // Two setters, one step: the state counts outermost brackets with a change, not the changes.
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, NestedBracketsNotifyOnlyWhenTheOuterOneEnds) {
    sample->BeginUpdate();
    sample->BeginUpdate();
    sample->SetNumber(1);
    // The inner end must leave both the message and the state alone, although a change is already
    // waiting.
    sample->EndUpdate();
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 0);
    sample->EndUpdate();
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, InvalidatePostsForceUpdate) {
    sample->Invalidate();
    ASSERT_TRUE(recorder.WaitFor(1));
    // 134217728 is 2 to the 27th, a single bit clear of the sample's own flags.
    EXPECT_EQ(recorder.Received()[0].data[0].AsInt64(), 134217728);
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, EmptyChangeMessagePostsNothingButStillSteps) {
    // With no message type there is nothing to post, but the state still steps, so it does not
    // depend on a message being sent.
    sample->ClearChangeMessage();
    sample->SetNumber(3);
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, ClosedObjectNeitherHandlesNorPosts) {
    // The queue still observes the sample, so the silence comes from the closing. Neither the
    // setter's change nor the answer to the query may arrive.
    sample->MarkClosed();
    sample->SetNumber(9);
    sample->ProcessMessage(NewMessage("QUERY_UPDATESTATE", 0));
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(TObserverFixture, AHandleAddedTwiceIsRemovedByOneRemoveObserver) {
    queue->Observe(sample.get()); // now twice
    sample->SetNumber(1);
    // One change is delivered twice, once for each time the handle was added. Had only one entry
    // been removed, the next change would raise the count to 3.
    ASSERT_TRUE(recorder.WaitFor(2));
    queue->StopObserving(sample.get());
    sample->SetNumber(2);
    Settle();
    EXPECT_EQ(recorder.Count(), 2u);
}

TEST_F(TObserverFixture, QueryUpdateStateIsAnswered) {
    // Each setter outside a bracket counts as a bracket of its own, so the state reaches 2 after
    // two messages. The third message is the answer to the query.
    sample->SetNumber(1);
    sample->SetNumber(2);
    ASSERT_TRUE(recorder.WaitFor(2));
    sample->ProcessMessage(NewMessage("QUERY_UPDATESTATE", 0));
    ASSERT_TRUE(recorder.WaitFor(3));
    auto last = recorder.Received().back();
    EXPECT_EQ(last.type, "UPDATESTATE");
    EXPECT_EQ(last.data[0].VarType(), TVarType::vtInteger);
    EXPECT_EQ(last.data[0].AsInteger(), 2);
}

// The state stays within the non-negative 32-bit range: after 2147483647 comes 0, not a negative
// number.
TEST(UpdateObject, UpdateStateWrapsToZero) {
    EXPECT_EQ(NextUpdateState(0), 1);
    EXPECT_EQ(NextUpdateState(2147483646), 2147483647);
    EXPECT_EQ(NextUpdateState(2147483647), 0);
}

TEST(UpdateObject, HookThatThrowsInEndUpdateStillReleasesTheLock) {
    auto instance = NewTestInstance();
    auto sample = New<TSample>(TInstanceRef(instance.get()));
    sample->throwInFinishing = true;
    EXPECT_THROW(
        {
            sample->BeginUpdate();
            sample->EndUpdate();
        },
        EMessage);
    // Cleared before the thread starts: an exception leaving a thread's function would end the
    // whole process.
    sample->throwInFinishing = false;
    std::atomic<bool> gotLock{false};
    // The lock has to be tried from another thread, because the nested brackets above show that
    // one thread may enter again. If the lock were still held, the join below would never return.
    std::thread other([&] {
        sample->BeginUpdate();
        gotLock = true;
        sample->EndUpdate();
    });
    other.join();
    EXPECT_TRUE(gotLock);
}

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

// Atomic because the destructor can run on a delivery thread while the test polls.
std::atomic<int> g_slowDestroyed{0};

// An object freed on another thread lets go of the instance last of all; the test's reference
// must stay the last one, since the instance owns the threads that run these deliveries.
void WaitUntilOnlyTheTestHoldsTheInstance(const TRef<TTestInstance>& instance) {
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

// An observer whose handler takes a while, as a domain object on the bus does.
class TSlowObserver : public TUpdateObject {
    KESTROVA_CLASS(TSlowObserver)
public:
    using TUpdateObject::TUpdateObject;
    ~TSlowObserver() override { ++g_slowDestroyed; }
    std::atomic<bool> entered{false}, left{false};
    // Points at the test's own reference, so that the handler can release it from inside the
    // delivery.
    TRef<TSlowObserver>* selfHolder = nullptr;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override {
        return std::make_unique<TDefaultMessageQueue>(Instance(), this);
    }
    void HandleMessage(const TMessageRef& m) override {
        TUpdateObject::HandleMessage(m);
        entered = true;
        if (m->GetMessageType() == "drop self" && selfHolder) selfHolder->Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Written after the reference may have been dropped, so this line touches freed memory
        // unless the delivery itself keeps the object alive.
        left = true;
    }
};
KESTROVA_CLASS_IMPL(TSlowObserver)

TEST(UpdateObjectTearDown, ReleasingWhileTheHandlerRunsFreesAfterTheDelivery) {
    auto instance = NewTestInstance();
    g_slowDestroyed = 0;
    auto observer = New<TSlowObserver>(TInstanceRef(instance.get()));
    TSlowObserver* raw = observer.get();
    // The loop after this waits until the handler has begun. From then on its 100 ms sleep is the
    // time in which the release has to happen.
    instance->GetMessageDispatcher()->PostMessage(raw->GetMessageHandle(), NewMessage("work", 0));
    while (!raw->entered) std::this_thread::yield();
    std::thread releaser([&] { observer.Reset(); });
    releaser.join(); // returns: neither waits on the running handler's lock nor deadlocks
    EXPECT_EQ(g_slowDestroyed.load(), 0) << "freed while its handler still ran";
    // Polls for up to 300 * 10 ms = 3 seconds, and stops as soon as the destructor has run.
    for (int i = 0; i < 300 && g_slowDestroyed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_slowDestroyed.load(), 1);
    WaitUntilOnlyTheTestHoldsTheInstance(instance);
}

TEST(UpdateObjectTearDown, AHandlerMayDropTheLastReference) {
    auto instance = NewTestInstance();
    g_slowDestroyed = 0;
    auto observer = New<TSlowObserver>(TInstanceRef(instance.get()));
    observer->selfHolder = &observer;
    // The handle is fetched before posting, since from the post on the handler may reset the
    // observer at any moment.
    TMessageHandle handle = observer->GetMessageHandle();
    instance->GetMessageDispatcher()->PostMessage(handle, NewMessage("drop self", 0));
    for (int i = 0; i < 300 && g_slowDestroyed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Freed after its own delivery ended; ASan reports any use after free on the way.
    EXPECT_EQ(g_slowDestroyed.load(), 1);
    WaitUntilOnlyTheTestHoldsTheInstance(instance);
}

} // namespace
} // namespace kestrova::test

#include "core/vcl_message_queue.h"

namespace kestrova::test {
namespace {

// Selects the queue that CreateMessageQueue builds, so one test body covers both ways of delivery.
enum class TQueueKind { Thread, Gui };
std::atomic<int> g_dropDestroyed{0};

// Drops its last reference from inside its own delivery, on a thread or GUI queue.
class TSelfDropping : public TUpdateObject {
    KESTROVA_CLASS(TSelfDropping)
public:
    TSelfDropping(const TInstanceRef& instance, TQueueKind kind) : TUpdateObject(instance), m_kind(kind) {}
    ~TSelfDropping() override { ++g_dropDestroyed; }
    TRef<TSelfDropping>* holder = nullptr;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override {
        if (m_kind == TQueueKind::Gui) return std::make_unique<TVCLMessageQueue>(Instance(), this);
        return std::make_unique<TThreadMessageQueue>(Instance(), this, "TSelfDropping");
    }
    // Nothing may follow the reset that needs the object, and the base handler is not called.
    void HandleMessage(const TMessageRef&) override {
        if (holder) holder->Reset();
    }

private:
    TQueueKind m_kind;
};
KESTROVA_CLASS_IMPL(TSelfDropping)

class SelfDropping : public ::testing::TestWithParam<TQueueKind> {};

TEST_P(SelfDropping, AnObjectMayFreeItselfFromItsOwnDelivery) {
    TManualGuiThreadPump pump;
    // The pump is a local of this test, so it has to be taken out again at the end, before it is
    // destroyed; otherwise the global setting would point at a dead object.
    SetGuiThreadPump(&pump);
    auto instance = NewTestInstance();
    g_dropDestroyed = 0;
    {
        auto object = New<TSelfDropping>(TInstanceRef(instance.get()), GetParam());
        object->holder = &object;
        instance->GetMessageDispatcher()->PostMessage(object->GetMessageHandle(), NewMessage("go", 0));
        // Gives the GUI queue its chance to deliver on the test's thread; the thread queue does
        // not depend on it.
        pump.ProcessWakeUps();
        for (int i = 0; i < 300 && g_dropDestroyed == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(g_dropDestroyed.load(), 1);
    // Waits while the pump is still installed, so the last users of the instance finish before the
    // pump is taken away.
    WaitUntilOnlyTheTestHoldsTheInstance(instance);
    SetGuiThreadPump(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Queues, SelfDropping, ::testing::Values(TQueueKind::Thread, TQueueKind::Gui));

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

TEST(UpdateObjectTearDown, TheInstanceMayGoWithTheLastObjectInsideADelivery) {
    g_slowDestroyed = 0;
    auto instance = NewTestInstance();
    auto observer = New<TSlowObserver>(TInstanceRef(instance.get()));
    // The holder must be set before the message is posted, or the handler could find it null and
    // drop nothing.
    observer->selfHolder = &observer;
    instance->GetMessageDispatcher()->PostMessage(observer->GetMessageHandle(), NewMessage("drop self", 0));
    instance.Reset(); // the observer now holds the last reference to the instance
    // The wait reads only the global counter, since by now both the observer and the instance may
    // be gone.
    for (int i = 0; i < 300 && g_slowDestroyed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_slowDestroyed.load(), 1);
    // The dispatcher frees itself when its thread's loop has returned; ASan watches that path.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
} // namespace kestrova::test
