/*
 * Exercises the dispatcher through real threads: order of delivery, delayed messages, queues
 * deleted at awkward moments, throwing handlers and many posters at once. Handlers mostly hand
 * their message to a recorder, and the test waits for a count before it looks at what arrived.
 * Where the order of events matters, a blocking handler holds the dispatch thread while the test
 * fills the list. Short real sleeps before a final count give unwanted extra messages time to show
 * up.
 */
#include "core/clock.h"
#include "core/message_dispatcher.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

class Dispatcher : public ::testing::Test {
protected:
    TRecorder recorder; // outlives the dispatcher, whose thread may still be notifying it
    TMessageDispatcher dispatcher;

    TMessageHandle Queue(bool direct = false) {
        // With direct set, the handler runs inside PostMessage on the posting thread; otherwise
        // the dispatch thread runs it.
        return dispatcher.CreateQueue([this](const TMessageRef& m) { recorder.Record(m); }, direct);
    }
    static TMessageRef Msg(const std::string& type) { return NewMessage(type, 1); }
};

TEST_F(Dispatcher, DeliversInPostingOrderAcrossQueuesOnDispatchThread) {
    auto a = Queue();
    auto b = Queue();
    // Odd numbers go to a and even ones to b, so sorting by queue instead of by posting time would
    // break the sequence.
    for (int i = 0; i < 20; ++i) dispatcher.PostMessage(i % 2 ? a : b, Msg("M" + std::to_string(i)));
    ASSERT_TRUE(recorder.WaitFor(20));
    auto received = recorder.Received();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(received[i].type, "M" + std::to_string(i));
        EXPECT_EQ(received[i].threadName, "DispatchThread");
    }
}

TEST_F(Dispatcher, AMessagePostedInAHandlerIsDeliveredAfterTheCurrentOne) {
    std::vector<std::string> log;
    std::mutex logLock;
    // The handler captures this variable by reference and reads it when it runs, so it must be
    // assigned before the first post.
    TMessageHandle handle = 0;
    handle = dispatcher.CreateQueue(
        [&](const TMessageRef& m) {
            {
                std::lock_guard guard(logLock);
                log.push_back("begin " + m->GetMessageType());
            }
            // "second" is already queued at this point, so "nested" lands behind it instead of
            // interrupting "first".
            if (m->GetMessageType() == "first") dispatcher.PostMessage(handle, Msg("nested"));
            {
                std::lock_guard guard(logLock);
                log.push_back("end " + m->GetMessageType());
            }
            // Recorded last, after the "end" entry: once three messages are counted, the log is
            // complete.
            recorder.Record(m);
        },
        false);
    // Hold the dispatcher so that both posts are queued before "first" runs.
    std::atomic<bool> release{false};
    auto gate = dispatcher.CreateQueue(
        [&](const TMessageRef&) {
            while (!release) std::this_thread::sleep_for(1ms);
        },
        false);
    dispatcher.PostMessage(gate, Msg("gate"));
    dispatcher.PostMessage(handle, Msg("first"));
    dispatcher.PostMessage(handle, Msg("second"));
    release = true;
    ASSERT_TRUE(recorder.WaitFor(3));
    std::lock_guard guard(logLock);
    EXPECT_EQ(log, (std::vector<std::string>{"begin first", "end first", "begin second",
                                             "end second", "begin nested", "end nested"}));
}

TEST_F(Dispatcher, DelayedMessagesGoOutWhenDueByTheTickClock) {
    // The inner block destroys the second dispatcher while this clock is still installed and
    // alive. The fixture's own dispatcher was built before SetClock, so the test makes one of its
    // own.
    TManualClock clock;
    SetClock(&clock);
    {
        TRecorder got;
        TMessageDispatcher manual; // subscribes to the manual clock
        auto h = manual.CreateQueue([&](const TMessageRef& m) { got.Record(m); }, false);
        // Posted first but due last, so posting order alone would put it in the wrong place.
        manual.PostMessageDelayed(h, 5000, Msg("late"));
        manual.PostMessageDelayed(h, 3000, Msg("a"));
        manual.PostMessageDelayed(h, 3000, Msg("b"));
        manual.PostMessageDelayed(h, 3000, Msg("c"));
        // Real time passing must not release anything; the manual clock has not moved yet.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(got.Count(), 0u);
        clock.Advance(3000);
        ASSERT_TRUE(got.WaitFor(3, 2000)); // all three due together leave together
        std::this_thread::sleep_for(50ms);
        auto r = got.Received();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].type, "a");
        EXPECT_EQ(r[1].type, "b");
        EXPECT_EQ(r[2].type, "c");
        clock.Advance(2000);
        ASSERT_TRUE(got.WaitFor(4, 2000));
        EXPECT_EQ(got.Received()[3].type, "late");
    }
    SetClock(nullptr);
}

TEST_F(Dispatcher, ADelayOfZeroIsPostedAtTheNextPass) {
    auto h = Queue();
    dispatcher.PostMessageDelayed(h, 0, Msg("now"));
    ASSERT_TRUE(recorder.WaitFor(1, 2000));
}

TEST_F(Dispatcher, DeleteQueueWaitsForARunningCallback) {
    std::atomic<bool> inside{false}, finished{false};
    auto h = dispatcher.CreateQueue(
        [&](const TMessageRef&) {
            // Set before the long sleep, so the test calls DeleteQueue while the callback is
            // certain to be under way.
            inside = true;
            std::this_thread::sleep_for(200ms);
            finished = true;
        },
        false);
    dispatcher.PostMessage(h, Msg("slow"));
    while (!inside) std::this_thread::yield();
    dispatcher.DeleteQueue(h);
    EXPECT_TRUE(finished) << "DeleteQueue returned while the callback was still running";
}

TEST_F(Dispatcher, DeleteQueueFromInsideItsCallbackReturnsAtOnce) {
    std::atomic<bool> returned{false};
    TMessageHandle h = 0;
    h = dispatcher.CreateQueue(
        [&](const TMessageRef& m) {
            // Waiting for the running callback, as a call from another thread does, would here
            // mean waiting for itself for ever.
            dispatcher.DeleteQueue(h);
            // Set before the message is recorded, so the test can read it as soon as WaitFor
            // returns.
            returned = true;
            recorder.Record(m);
        },
        false);
    dispatcher.PostMessage(h, Msg("x"));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_TRUE(returned);
}

TEST_F(Dispatcher, PostsToDeletedHandlesAreDropped) {
    std::atomic<bool> release{false};
    auto blocker = dispatcher.CreateQueue(
        [&](const TMessageRef&) {
            while (!release) std::this_thread::sleep_for(1ms);
        },
        false);
    auto h = Queue();
    // As a catch-all queue, h would also get the later broadcast if deleting it left it in that
    // list.
    dispatcher.SetCatchAll(h, true);
    // Keeps the dispatch thread busy, so the next message is still in the list when its queue is
    // deleted.
    dispatcher.PostMessage(blocker, Msg("hold"));
    dispatcher.PostMessage(h, Msg("waiting in the FIFO"));
    dispatcher.DeleteQueue(h);
    release = true;
    dispatcher.PostMessage(h, Msg("after"));
    dispatcher.BroadcastMessage(Msg("broadcast"));
    // Posted last, so its arrival means the dispatcher has already gone past the messages meant
    // for h.
    auto probe = Queue();
    dispatcher.PostMessage(probe, Msg("probe"));
    ASSERT_TRUE(recorder.WaitFor(1));
    std::this_thread::sleep_for(50ms);
    auto r = recorder.Received();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, "probe");
}

TEST_F(Dispatcher, CatchAllListHoldsAHandleOnce) {
    auto h = Queue();
    dispatcher.SetCatchAll(h, true);
    dispatcher.SetCatchAll(h, true);
    dispatcher.SetCatchAll(12345, true); // not registered: nothing happens
    // A handle listed twice would receive this broadcast twice.
    dispatcher.BroadcastMessage(Msg("b"));
    ASSERT_TRUE(recorder.WaitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(Dispatcher, AThrowingHandlerDoesNotStopTheNextDelivery) {
    // The exception must not end the dispatch thread, or "next" would never arrive.
    auto thrower = dispatcher.CreateQueue([](const TMessageRef&) { throw std::runtime_error("x"); }, false);
    auto h = Queue();
    dispatcher.PostMessage(thrower, Msg("boom"));
    dispatcher.PostMessage(h, Msg("next"));
    ASSERT_TRUE(recorder.WaitFor(1));
}

TEST_F(Dispatcher, DirectQueuesRunInThePostingThread) {
    auto h = Queue(true);
    SetCurrentThreadName("poster");
    dispatcher.PostMessage(h, Msg("d"));
    // No wait is needed: a direct handler has finished by the time PostMessage returns.
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Received()[0].threadName, "poster");
}

// The dispatch thread is woken only for a message that finds the list empty; one that arrives
// behind others must still be delivered without waiting for its 10 s idle sleep to end. Bursts
// of one, two and three messages, each awaited before the next, meet the thread in every state:
// asleep, delivering the last message of a burst, between finding the list empty and sleeping.
TEST_F(Dispatcher, EveryBurstIsDeliveredWithoutWaitingForTheIdleSleep) {
    auto h = Queue();
    size_t posted = 0;
    for (int round = 0; round < 300; ++round) {
        // round % 3 runs 0, 1, 2, which gives bursts of one, two and three: 600 messages over the
        // 300 rounds. posted serves both as the next name and as the total to wait for.
        for (int i = 0; i <= round % 3; ++i) dispatcher.PostMessage(h, Msg("B" + std::to_string(posted++)));
        ASSERT_TRUE(recorder.WaitFor(posted, 3000)) << "round " << round << " waited for the idle sleep";
    }
    auto received = recorder.Received();
    for (size_t i = 0; i < posted; ++i) EXPECT_EQ(received[i].type, "B" + std::to_string(i));
}

// Four posters fill the list while the thread is held in a handler, and go on while it drains:
// every message arrives, each poster's in its own order.
TEST_F(Dispatcher, PostsQueuedBehindABusyHandlerAllArriveInEachPostersOrder) {
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> inside{false};
    auto blocker = dispatcher.CreateQueue(
        [&](const TMessageRef&) {
            inside = true;
            // Blocks until the test unlocks the gate, which keeps the dispatch thread inside this
            // handler.
            std::lock_guard wait(gate);
        },
        false);
    auto h = Queue();
    dispatcher.PostMessage(blocker, Msg("hold"));
    while (!inside) std::this_thread::yield();
    constexpr int kPosters = 4, kEach = 500;
    std::vector<std::thread> posters;
    std::atomic<int> ready{0};
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                dispatcher.PostMessage(h, NewMessage("P", t, {TVariant(int32_t{i})}));
                // Raised after a poster's 251st message. When all four have done so, at least 1004
                // messages wait behind the blocked handler.
                if (i == kEach / 2) ++ready;
            }
        });
    while (ready < kPosters) std::this_thread::yield();
    held.unlock(); // the second half is posted while the list drains
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(recorder.WaitFor(kPosters * kEach));
    std::vector<int> next(kPosters, 0);
    // Each sender's numbers must run 0, 1, 2 without a gap or repeat, while messages of different
    // senders may mix freely.
    for (const auto& r : recorder.Received()) EXPECT_EQ(r.data[0].AsInteger(), next[r.sender]++) << r.sender;
    for (int t = 0; t < kPosters; ++t) EXPECT_EQ(next[t], kEach);
    // The blocker's handler refers to locals of this test, so its queue goes before they do; the
    // dispatcher lives on in the fixture.
    dispatcher.DeleteQueue(blocker);
}

TEST(BaseMessage, InfoTextShowsTypeSenderAndValues) {
    auto m = NewMessage("CHANGE", 255,
                        {TVariant(static_cast<uint32_t>(5)), TVariant(int32_t{-1}), TVariant(true),
                         TVariant(std::string("a\tb")), TVariant(uint8_t{7}), TVariant(int64_t{26}),
                         TVariant(int16_t{10}), TVariant(2.5), TVariant(TDateTime(45000.5))});
    // The format depends on the type: the sender has 16 hex digits, the unsigned 5 becomes 0005,
    // -1 becomes FFFFFFFF, and the int64 26 and int16 10 become 0000001A and 0A. The tab turns
    // into an underscore, and the half day in 45000.5 does not show.
    EXPECT_EQ(m->GetInfo(), "CHANGE 00000000000000FF 0005 FFFFFFFF T a_b 7 0000001A 0A 2.5 15/03/2023");
    // Nine values have the indexes 0 to 8, so 9 is the first one out of range.
    EXPECT_THROW(m->GetData(9), EListError);
}

} // namespace
} // namespace kestrova::test
