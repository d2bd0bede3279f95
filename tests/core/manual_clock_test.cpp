/*
 * Drives sleeping threads and a message dispatcher by hand-moved time instead of real waiting. The
 * fixture installs its manual clock before a test body runs and removes it afterwards. Callbacks
 * on other threads write their name and the current tick into one locked list, and the tests
 * compare that list after moving time, which checks both the order and the moment of a wake-up.
 */
#include "core/clock.h"
#include "core/message_dispatcher.h"
#include "core/base_message.h"
#include "core/simple_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

namespace {

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    void Record(const std::string& what) {
        std::lock_guard guard(lock);
        events.push_back(what + "@" + std::to_string(TickCount64()));
    }
    std::vector<std::string> Events() {
        std::lock_guard guard(lock);
        return events;
    }
    // A thread that records each wake-up and sleeps intervalMs again.
    std::unique_ptr<TSimpleThread> Sleeper(const std::string& name, int intervalMs) {
        return std::make_unique<TSimpleThread>(name, [this, name, intervalMs](TSimpleThread& t) {
            // The first sleep stands before the loop, so a thread records nothing until it has
            // been woken once; a thread ended during a sleep leaves without recording.
            t.Sleep(intervalMs);
            while (!t.Terminated()) {
                Record(name);
                t.Sleep(intervalMs);
            }
        });
    }

    TManualClock clock{TDateTime(46083.5), 5000};
    std::mutex lock;
    std::vector<std::string> events;
};

} // namespace

TEST_F(ManualClockTest, TickAndLocalTimeMoveTogether) {
    EXPECT_EQ(TickCount64(), 5000);
    EXPECT_DOUBLE_EQ(GetClock().Now().Value, 46083.5);
    // 90 minutes are 5,400,000 ms on the tick and 1.5 / 24 = 0.0625 of a day on the local time.
    clock.Advance(90 * 60 * 1000);
    EXPECT_EQ(TickCount64(), 5000 + 90 * 60 * 1000);
    EXPECT_NEAR(GetClock().Now().Value, 46083.5 + 1.5 / 24, 1e-9);
}

TEST_F(ManualClockTest, SleepersRunInDeadlineOrderAndAtMostOncePerAdvance) {
    auto slow = Sleeper("slow", 30);
    auto fast = Sleeper("fast", 10);
    auto spinner = Sleeper("spinner", 0); // always due: without the rule Advance never ends
    // Lets the three threads reach their first sleep at tick 5000; one arriving after the step
    // would count its interval from 5050.
    clock.WaitUntilSettled();
    clock.Advance(50);
    // Time has moved to its end before the first release; each due sleeper ran once.
    EXPECT_EQ(Events(), (std::vector<std::string>{"spinner@5050", "fast@5050", "slow@5050"}));
    // The fast thread went back to sleep at 5050, so it is next due at 5060, and the slow one at
    // 5080.
    clock.Advance(5);
    EXPECT_EQ(Events().size(), 4u) << "only the spinner is due at 5055";
    clock.Advance(5);
    EXPECT_EQ(Events(), (std::vector<std::string>{"spinner@5050", "fast@5050", "slow@5050",
                                                  "spinner@5055", "spinner@5060", "fast@5060"}));
}

TEST_F(ManualClockTest, DelayedMessagesAreDeliveredBeforeAdvanceReturns) {
    auto dispatcher = std::make_unique<TMessageDispatcher>();
    const TMessageHandle queue = dispatcher->CreateQueue(
        [this](const TMessageRef& m) { Record(m->GetMessageType()); }, false);
    dispatcher->PostMessageDelayed(queue, 200, NewMessage("LATER", 0));
    dispatcher->PostMessageDelayed(queue, 100, NewMessage("SOONER", 0));
    clock.Advance(99);
    EXPECT_TRUE(Events().empty());
    clock.Advance(1);
    EXPECT_EQ(Events(), std::vector<std::string>{"SOONER@5100"});
    // LATER falls due at 5200 but is stamped 5600, because time jumps to the end of the step
    // before the delivery.
    clock.Advance(500);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOONER@5100", "LATER@5600"}));
    dispatcher->DeleteQueue(queue);
}

} // namespace kestrova
