/*
 * Tests the three kinds of message queue that sit on top of the dispatcher: the default queue, the
 * queue with a thread of its own and the GUI queue, which is driven by a pump. Messages are posted
 * to a queue's handle on the instance's dispatcher and end up in the queue's OnMessage handler,
 * which records them. The tests cover what happens when that handler throws, when a queue takes a
 * handle, what a closed queue does with late posts, and how GUI messages get through with and
 * without wake-ups. GUI tests deliver by calling the pump or the queue themselves, so they need no
 * real window.
 */
#include "core/clock.h"
#include "core/message_queue.h"
#include "core/vcl_message_queue.h"
#include "list_test_support.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

class Queues : public ::testing::Test {
protected:
    TRef<TTestInstance> instance = NewTestInstance();
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    // The dispatcher belongs to this test's instance, so handles and broadcasts of other tests
    // cannot interfere.
    IMessageDispatcher& Bus() { return *instance->GetMessageDispatcher(); }
    TRecorder recorder;
};

TEST_F(Queues, DefaultQueueLogsEMessageAndGoesOn) {
    TDefaultMessageQueue queue(Inst(), nullptr);
    queue.SetOnMessage([&](const TMessageRef& m) {
        if (m->GetMessageType() == "user") throw EMessage("The playlist could not be loaded.");
        if (m->GetMessageType() == "other") throw std::runtime_error("internal detail");
        recorder.Record(m);
    });
    // The two failing messages go first: the arrival of "fine" shows that both were handled and
    // the queue went on.
    Bus().PostMessage(queue.Handle(), NewMessage("user", 0));
    Bus().PostMessage(queue.Handle(), NewMessage("other", 0));
    Bus().PostMessage(queue.Handle(), NewMessage("fine", 0));
    ASSERT_TRUE(recorder.WaitFor(1));
    auto entries = instance->Logger().Entries();
    ASSERT_EQ(entries.size(), 1u); // only the EMessage reaches the system log
    EXPECT_EQ(entries[0].category, lcError);
    EXPECT_EQ(entries[0].message, "The playlist could not be loaded.");
}

TEST_F(Queues, DefaultQueueRefusesCallsOutsideADelivery) {
    TDefaultMessageQueue queue(Inst(), nullptr);
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    // Calls the queue without the dispatcher. It must throw before the handler is reached, which
    // the count of zero confirms.
    EXPECT_THROW(queue.Receive(NewMessage("direct", 0)), ELogicError);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(Queues, ThreadQueueDeliversInPostingOrderOnItsOwnThread) {
    TThreadMessageQueue queue(Inst(), nullptr, "TLogger");
    EXPECT_EQ(queue.ThreadName(), "MessageThread TLogger");
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            // The poster's number travels as the sender and i as the data, so order can be checked
            // per poster.
            for (int i = 0; i < kEach; ++i)
                Bus().PostMessage(queue.Handle(), NewMessage("m", t, {TVariant(int32_t{i})}));
        });
    for (auto& p : posters) p.join();
    ASSERT_TRUE(recorder.WaitFor(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const auto& r : recorder.Received()) {
        // The name seen by the running thread is cut to 15 characters, the limit on Linux:
        // "MessageThread T".
        EXPECT_EQ(r.threadName, std::string("MessageThread TLogger").substr(0, 15));
        // Posters run side by side, so no order holds between them; within one, the numbers must
        // run from 0 without a gap.
        EXPECT_EQ(r.data[0].AsInteger(), next[r.sender]++) << "from poster " << r.sender;
    }
}

TEST_F(Queues, ThreadQueueLogsEMessageAndGoesOn) {
    TThreadMessageQueue queue(Inst(), nullptr, "TSample");
    queue.SetOnMessage([&](const TMessageRef& m) {
        if (m->GetMessageType() == "bad") throw EMessage("bad message");
        if (m->GetMessageType() == "worse") throw std::logic_error("worse");
        recorder.Record(m);
    });
    Bus().PostMessage(queue.Handle(), NewMessage("bad", 0));
    Bus().PostMessage(queue.Handle(), NewMessage("worse", 0));
    Bus().PostMessage(queue.Handle(), NewMessage("good", 0));
    ASSERT_TRUE(recorder.WaitFor(1));
    auto entries = instance->Logger().Entries();
    // As with the default queue, the std::logic_error leaves no entry in this log.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "bad message");
}

TEST_F(Queues, AClosedQueueIgnoresPosts) {
    auto queue = std::make_unique<TThreadMessageQueue>(Inst(), nullptr, "TSample");
    queue->SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    // Kept because the queue object is gone by the time the message is posted to it.
    TMessageHandle handle = queue->Handle();
    queue.reset();
    Bus().PostMessage(handle, NewMessage("late", 0));
    // There is no event to wait for when nothing should happen, so a short real sleep gives a
    // wrong delivery time to show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Count(), 0u);
}

// A default queue takes a handle at the dispatcher only when something needs it: most objects of
// a long list are never observed and never observe. Each way of needing the handle registers the
// queue and lets messages through; the ways that only let go of something do not register it.
TEST_F(Queues, ADefaultQueueRegistersWhenItsHandleIsFirstNeeded) {
    struct TQueueRegistrationCase {
        const char* name;
        // The action under test, applied to a queue that is not registered yet and a target it
        // does not observe yet.
        std::function<void(TDefaultMessageQueue&, TTestObject&)> use;
        // Tells whether the action must leave the queue registered; catchesAll tells whether
        // broadcasts then reach it.
        bool registers;
        bool catchesAll;
    };
    const TQueueRegistrationCase cases[] = {
        {"observing", [](TDefaultMessageQueue& q, TTestObject& o) { q.Observe(&o); }, true, false},
        {"asking for the handle", [](TDefaultMessageQueue& q, TTestObject&) { q.Handle(); }, true, false},
        {"catching broadcasts", [](TDefaultMessageQueue& q, TTestObject&) { q.SetCatchAll(true); }, true, true},
        {"stopping to observe", [](TDefaultMessageQueue& q, TTestObject& o) { q.StopObserving(&o); }, false, false},
        {"refusing broadcasts", [](TDefaultMessageQueue& q, TTestObject&) { q.SetCatchAll(false); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so messages of the previous one have to go first.
        recorder.Clear();
        auto target = New<TTestObject>(Inst(), "target");
        TDefaultMessageQueue queue(Inst(), nullptr);
        queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
        // Constructing the queue and giving it a handler must not register it yet.
        EXPECT_FALSE(queue.Registered());
        c.use(queue, *target);
        EXPECT_EQ(queue.Registered(), c.registers);
        // Must come before the Handle() call below, which would itself register the queue.
        if (!c.registers) continue;
        const TMessageHandle handle = queue.Handle();
        EXPECT_NE(handle, 0u);
        // Brings the three registering cases to the same state: the target is observed once,
        // whether or not the action had already begun observing it. Letting go and observing again
        // must also keep the handle.
        queue.StopObserving(target.get());
        queue.Observe(target.get());
        EXPECT_EQ(queue.Handle(), handle) << "registered twice";
        // The change is announced to observers, which is the first message each registered queue
        // must see.
        target->SetValue(7);
        Bus().BroadcastMessage(NewMessage("broadcast", 0));
        // Posted last as an end mark: what arrived before it is complete, with no need to guess a
        // waiting time.
        Bus().PostMessage(handle, NewMessage("marker", 0));
        // The marker is not part of the result. A plain observer is left with the one change; a
        // catch-all queue has the change, its broadcast copy and the broadcast.
        auto got = recorder.TakeUpTo([](const TReceived& r) { return r.type == "marker"; });
        // A catch-all queue hears every change a second time, as a broadcast, and the broadcast.
        ASSERT_EQ(got.size(), c.catchesAll ? 3u : 1u);
        EXPECT_EQ(got[0].sender, target->GetObjectID());
        if (c.catchesAll) {
            EXPECT_EQ(got[1].sender, target->GetObjectID());
            EXPECT_EQ(got[2].type, "broadcast");
        }
        queue.StopObserving(target.get());
    }
}

// The queue's thread is woken only for a message that finds its list empty; bursts of one to
// three, each awaited before the next, must never wait for the thread's 10 s idle sleep.
TEST_F(Queues, ThreadQueueDeliversEveryBurstWithoutWaitingForTheIdleSleep) {
    TThreadMessageQueue queue(Inst(), nullptr, "TBurst");
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    size_t posted = 0;
    for (int round = 0; round < 300; ++round) {
        // Sends one, two or three messages in turn, 600 in all, numbered through posted so the
        // order can be checked at the end.
        for (int i = 0; i <= round % 3; ++i)
            Bus().PostMessage(queue.Handle(), NewMessage("B" + std::to_string(posted++), 0));
        // The limit is shorter than the idle sleep, so a missed wake-up fails here instead of
        // passing late.
        ASSERT_TRUE(recorder.WaitFor(posted, 3000)) << "round " << round;
    }
    auto received = recorder.Received();
    for (size_t i = 0; i < posted; ++i) EXPECT_EQ(received[i].type, "B" + std::to_string(i));
}

class GuiQueue : public Queues {
protected:
    // Stands in for the GUI thread's message loop: wake-ups and timers wait in it until a test
    // processes or discards them. SetUp must install it before a test builds its queue, and
    // TearDown takes it out before it is destroyed.
    TManualGuiThreadPump pump;
    void SetUp() override { SetGuiThreadPump(&pump); }
    void TearDown() override { SetGuiThreadPump(nullptr); }
};

TEST_F(GuiQueue, TenPendingWithoutWakeUpsAreDeliveredInOneCall) {
    TVCLMessageQueue queue(Inst(), nullptr);
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    for (int i = 0; i < 10; ++i) Bus().PostMessage(queue.Handle(), NewMessage("m", 0));
    EXPECT_EQ(recorder.Count(), 0u); // nothing runs outside the GUI thread's pump
    // With no wake-ups left to bring the messages one by one, a single WindowProc call has to
    // empty the list.
    pump.DiscardWakeUps();
    queue.WindowProc();
    EXPECT_EQ(recorder.Count(), 10u);
}

TEST_F(GuiQueue, EachWaitingWakeUpDeliversOneMessage) {
    TVCLMessageQueue queue(Inst(), nullptr);
    queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    for (int i = 0; i < 10; ++i) Bus().PostMessage(queue.Handle(), NewMessage("m", 0));
    // Ten posts leave ten wake-ups. Processing them must deliver ten messages in total, neither
    // losing one nor delivering one twice.
    EXPECT_EQ(pump.WaitingWakeUps(), 10u);
    EXPECT_EQ(pump.ProcessWakeUps(), 10);
    EXPECT_EQ(recorder.Count(), 10u);
}

// Only "MessageQueuePolling" is read by the GUI queue; everything else answers the default.
class TPollingConfig final : public TRefCounted, public IConfiguration {
public:
    bool polling = false;
    bool ConfigExists(S) override { return false; }
    bool SectionExists(S, S) override { return false; }
    std::string ReadString(S, S, S, S d) override { return d; }
    std::string ReadStringEx(S, A, S, S d) override { return d; }
    std::string ReadStringSafe(S, S, S, S d) override { return d; }
    void WriteString(S, S, S, S) override {}
    int32_t ReadInteger(S, S, S, int32_t d) override { return d; }
    int32_t ReadIntegerEx(S, A, S, int32_t d) override { return d; }
    void WriteInteger(S, S, S, int32_t) override {}
    std::string ReadPassword(S, S, S, S d) override { return d; }
    void WritePassword(S, S, S, S) override {}
    float ReadFloat(S, S, S, float d) override { return d; }
    float ReadFloatEx(S, A, S, float d) override { return d; }
    void WriteFloat(S, S, S, float) override {}
    bool ReadOnOff(S c, S s, S k, bool d) override {
        // The comparison is exact, including case; another category, section or key gets the
        // caller's default.
        return c == ccMain && s == "Options" && k == "MessageQueuePolling" ? polling : d;
    }
    bool ReadOnOffEx(S, A, S, bool d) override { return d; }
    void WriteOnOff(S, S, S, bool) override {}
    TColor ReadColor(S, S, S, TColor d) override { return d; }
    TColor ReadColorEx(S, A, S, TColor d) override { return d; }
    void WriteColor(S, S, S, TColor) override {}
    void ReadFont(S, S, S, TFontRecord&) override {}
    void ReadFontEx(S, A, S, TFontRecord&) override {}
    void WriteFont(S, S, S, const TFontRecord&) override {}
    TRef<IStrings> ReadSectionValues(S, S) override { return nullptr; }
    void WriteSectionValues(S, S, const TRef<IStrings>&) override {}
    TRef<IStrings> ReadSectionValuesEx(S, A) override { return nullptr; }
    TRef<IStrings> GetSections(S) override { return nullptr; }
    void EraseSection(S, S) override {}
    void EraseCategory(S) override {}
    void DeleteKey(S, S, S) override {}
    void Flush() override {}
    void ReleaseAllFiles() override {}
};

TEST_F(GuiQueue, PollingDeliversAMessageWhoseWakeUpWasLost) {
    TManualClock clock;
    SetClock(&clock);
    // The round without polling is the control: it shows that the message really stays stuck when
    // its wake-up is gone.
    for (bool polling : {false, true}) {
        auto config = MakeRef<TPollingConfig>();
        config->polling = polling;
        // Each round puts its setting in place before it builds its queue.
        instance->SetConfig(TRef<IConfiguration>(config.get()));
        TRecorder got;
        TVCLMessageQueue queue(Inst(), nullptr);
        queue.SetOnMessage([&](const TMessageRef& m) { got.Record(m); });
        Bus().PostMessage(queue.Handle(), NewMessage("lost wake-up", 0));
        // Drops the wake-up but leaves the message in the queue, so a timer is the one way left to
        // deliver it.
        pump.DiscardWakeUps();
        // The polling interval is 1000 ms: at 999 nothing may be delivered yet, and the single
        // step after it reaches the limit.
        clock.Advance(999);
        pump.ProcessTimers();
        EXPECT_EQ(got.Count(), 0u);
        clock.Advance(1);
        pump.ProcessTimers();
        EXPECT_EQ(got.Count(), polling ? 1u : 0u) << "polling " << polling;
    }
    // The queues of both rounds are destroyed by now, and the local clock must be uninstalled
    // before it goes out of scope.
    SetClock(nullptr);
}

TEST_F(GuiQueue, AClosedGuiQueueIgnoresPosts) {
    auto queue = std::make_unique<TVCLMessageQueue>(Inst(), nullptr);
    queue->SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    TMessageHandle handle = queue->Handle();
    queue.reset();
    Bus().PostMessage(handle, NewMessage("late", 0));
    // Runs a wake-up that the late post might have left behind; without this call the zero count
    // would prove nothing.
    pump.ProcessWakeUps();
    EXPECT_EQ(recorder.Count(), 0u);
}

} // namespace
} // namespace kestrova::test
