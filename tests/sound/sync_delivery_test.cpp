// Sync delivery under pressure: events the queue has no room for are counted and told once a
// second (an end is kept and still arrives), a slow procedure holds up only its own channel,
// and procedures that call the sync API or take locks that its callers hold do not deadlock.
#include "graph_test_support.h"
#include "sound/graph/sync_dispatcher.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova::sound {
namespace {

// Generous: only a deadlock or a lost event runs into it.
constexpr auto kDeliveryBound = std::chrono::seconds(30);
// One second of audio. Tests that must reach the end ask for more than this, and those that must
// not reach it read about a hundred frames.
constexpr int64_t kDeliveryFrames = kRate;

// Flags and texts set by procedures and handlers on dispatch threads, waited for by the test.
class TDeliveryBoard {
public:
    // Wakes every waiter, because a procedure and the test can wait on the same board for
    // different texts, and waking just one could pick the wrong thread.
    void Add(const std::string& text) {
        std::lock_guard guard(m_lock);
        m_texts.push_back(text);
        m_changed.notify_all();
    }
    // The condition runs with m_lock held, so it must look only at the texts it is given; calling
    // back into the board would lock the mutex twice. It is checked before the first sleep, so a
    // text added earlier counts. False means it still did not hold after kDeliveryBound.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, kDeliveryBound, [&] { return ready(m_texts); });
    }
    // Texts are never taken off the board, so this cannot tell a second delivery of the same text
    // from the first.
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const std::vector<std::string>& texts) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }
    std::vector<std::string> Texts() {
        std::lock_guard guard(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts;
};

// A procedure that tells the board its user's text.
struct TNamedCall {
    // Tests hand the address of a local TNamedCall to ChannelSetSync as the user pointer, so the
    // call and its board must outlive any delivery of that sync.
    TDeliveryBoard* board;
    std::string text;
    std::function<void()> action; // run before the text is told
};

void NamedProc(HSYNC, HSTREAM, uint32_t, void* user) {
    auto* call = static_cast<TNamedCall*>(user);
    // Most calls carry an empty action, and invoking an empty std::function would throw. Telling
    // the text last means that whoever sees it also sees what the action wrote.
    if (call->action) call->action();
    call->board->Add(call->text);
}

// Gives each test a one-second stereo file and an offline output that advances only when the test
// calls Render. Decoding channels move through ConsumeFrames instead, so the test decides when
// events arise, while the procedures report back through m_board.
class SyncDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFloatWav(File(), kRate, 2, test::MarkedFrames(2, kDeliveryFrames));
        m_output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(m_output->Open(kRate, 2));
        SetCurrentOutput(m_output);
    }
    void TearDown() override {
        SetCurrentOutput(nullptr);
        // The burst test's handler refers to a board local to that test, so it must not stay
        // installed for later tests.
        SetSyncWarningHandler(nullptr);
    }
    std::string File() const { return m_folder.File("delivery.wav"); }
    HSTREAM OpenDecoding() {
        const HSTREAM stream = StreamCreateFile(File(), STREAM_DECODE | SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u) << ErrorGetCode();
        return stream;
    }
    // The byte count is not checked, because some callers ask for 100 frames more than the file
    // has so that the same read finds the end.
    static void ConsumeFrames(HSTREAM stream, int64_t frames) {
        std::vector<float> buffer(static_cast<size_t>(frames) * 2);
        ChannelGetData(stream, buffer.data(), static_cast<uint32_t>(buffer.size() * sizeof(float)));
    }
    // Runs work on a thread of its own and waits for it within the bound; a deadlocked one is
    // left behind so that the test fails instead of hanging.
    static bool FinishesInTime(std::function<void()> work) {
        // Shared with the thread, so a thread that finishes after the bound still has a board to
        // write to.
        auto done = std::make_shared<TDeliveryBoard>();
        std::thread([work = std::move(work), done] {
            work();
            done->Add("done");
        }).detach();
        return done->WaitForText("done");
    }

    test::TTempFolder m_folder;
    std::shared_ptr<TOfflineOutput> m_output;
    TDeliveryBoard m_board;
};

TEST_F(SyncDeliveryTest, ABurstBeyondTheQueueIsToldOnceWithItsCountAndAnEndStillArrives) {
    auto& dispatcher = internal::TSyncDispatcher::Instance();
    TDeliveryBoard warnings;
    SetSyncWarningHandler([&](const std::string& text) { warnings.Add(text); });
    const HSTREAM burst = OpenDecoding();
    TNamedCall position{&m_board, "position", {}};
    // One sync on each of frames 0 to 99, at 8 bytes a frame (two floats), so a single read of 200
    // frames passes them all.
    for (int64_t frame = 0; frame < 100; ++frame)
        ASSERT_NE(ChannelSetSync(burst, SYNC_POS, static_cast<QWORD>(frame) * 8, &NamedProc, &position), 0u);
    const HSTREAM played = StreamCreateFile(File(), SAMPLE_FLOAT);
    TNamedCall end{&m_board, "end", {}};
    ASSERT_NE(ChannelSetSync(played, SYNC_END, 0, &NamedProc, &end), 0u);
    ASSERT_TRUE(ChannelPlay(played, false));

    // With delivery held, nothing leaves the queue while events arrive, so exactly 4 fit and the
    // loss does not depend on thread timing.
    dispatcher.HoldForTest(true);
    dispatcher.SetQueueLimitForTest(4);
    // The dispatcher is shared by the whole process, so only the difference from this count
    // belongs to the test.
    const uint64_t lostBefore = dispatcher.Dropped();
    ConsumeFrames(burst, 200);                  // 100 events: 4 queued, 96 lost
    m_output->Render(kDeliveryFrames + 2048);   // the end finds the queue full
    // 96 and not 97: the end that met the full queue is kept and does not count as lost.
    EXPECT_EQ(dispatcher.Dropped() - lostBefore, 96u);
    // Limit and hold belong to the shared dispatcher, so both are lifted here, for the waiting end
    // as well as for later tests.
    dispatcher.SetQueueLimitForTest(8192);
    dispatcher.HoldForTest(false);

    EXPECT_TRUE(m_board.WaitForText("end")) << "a kept end is delivered once there is room";
    ASSERT_TRUE(warnings.WaitFor([](const auto& texts) { return !texts.empty(); }));
    dispatcher.WaitIdle();
    const auto told = warnings.Texts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "96 sync events were lost: the sync queue was full");
    StreamFree(burst);
    StreamFree(played);
}

TEST_F(SyncDeliveryTest, ASlowProcedureHoldsUpOnlyItsOwnChannel) {
    const HSTREAM slow = OpenDecoding();
    const HSTREAM other = OpenDecoding();
    TNamedCall otherEnd{&m_board, "other end", {}};
    ASSERT_NE(ChannelSetSync(other, SYNC_END, 0, &NamedProc, &otherEnd), 0u);
    // A plain bool is enough: it is written before "slow over" is added and read after that text
    // was seen, and the board's mutex orders the two.
    bool heardWhileRunning = false;
    TNamedCall slowCall{&m_board, "slow over", [&] {
                            m_board.Add("slow running");
                            // Blocks the slow channel's procedure until the other channel's end is
                            // told. If the channels were served one after the other, this wait
                            // would run out and give false.
                            heardWhileRunning = m_board.WaitForText("other end");
                        }};
    ASSERT_NE(ChannelSetSync(slow, SYNC_POS, 0, &NamedProc, &slowCall), 0u);

    ConsumeFrames(slow, 100);
    ASSERT_TRUE(m_board.WaitForText("slow running"));
    ConsumeFrames(other, kDeliveryFrames + 100);
    ASSERT_TRUE(m_board.WaitForText("slow over"));
    EXPECT_TRUE(heardWhileRunning) << "the other channel's end waited for the slow procedure";
    StreamFree(slow);
    StreamFree(other);
}

TEST_F(SyncDeliveryTest, AProcedureRemovingSyncsFinishes) {
    const HSTREAM first = OpenDecoding();
    const HSTREAM second = OpenDecoding();
    TNamedCall never{&m_board, "never", {}};
    const HSYNC otherSync = ChannelSetSync(second, SYNC_END, 0, &NamedProc, &never);
    // Captured by reference because the handle exists only once ChannelSetSync returns. It is
    // assigned before any frame is read, so the procedure sees the final value.
    HSYNC ownSync = 0;
    TNamedCall remover{&m_board, "removed", [&] {
                           EXPECT_TRUE(ChannelRemoveSync(second, otherSync));
                           EXPECT_TRUE(ChannelRemoveSync(first, ownSync)) << "its own, without waiting for itself";
                       }};
    ownSync = ChannelSetSync(first, SYNC_POS, 0, &NamedProc, &remover);
    ASSERT_NE(ownSync, 0u);

    EXPECT_TRUE(FinishesInTime([&] {
        ConsumeFrames(first, 100);
        m_board.WaitForText("removed");
    }));
    ConsumeFrames(second, kDeliveryFrames + 100);
    // That a text is missing proves something only after all queued events have been delivered.
    internal::TSyncDispatcher::Instance().WaitIdle();
    const auto texts = m_board.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "never"), 0);
    StreamFree(first);
    StreamFree(second);
}

TEST_F(SyncDeliveryTest, AProcedureTakingALockThatASyncSetterHoldsFinishes) {
    const HSTREAM channel = OpenDecoding();
    std::mutex objectLock;
    TNamedCall locking{&m_board, "locked", [&] {
                           m_board.Add("entered");
                           std::lock_guard guard(objectLock);
                       }};
    ASSERT_NE(ChannelSetSync(channel, SYNC_POS, 0, &NamedProc, &locking), 0u);
    TNamedCall unused{&m_board, "unused", {}};

    EXPECT_TRUE(FinishesInTime([&] {
        // Taken before the read that triggers the procedure, so the procedure is sure to block on
        // it. A unique_lock allows the release before the wait for "locked", which could not
        // succeed while the lock is held.
        std::unique_lock guard(objectLock);
        ConsumeFrames(channel, 100);
        m_board.WaitForText("entered"); // the procedure now waits for objectLock
        // Sets a sync on the very channel whose procedure is blocked. If the setter waited for
        // that procedure, neither could go on and FinishesInTime would return false.
        EXPECT_NE(ChannelSetSync(channel, SYNC_END, 0, &NamedProc, &unused), 0u);
        guard.unlock();
        m_board.WaitForText("locked");
    }));
    StreamFree(channel);
}

} // namespace
} // namespace kestrova::sound
