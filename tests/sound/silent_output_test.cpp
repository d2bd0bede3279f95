// The silent output (device 0) on a manual clock: a source plays for as long as the clock runs,
// a clock jump is caught up, nothing renders ahead of the clock, and a locked render waits.
#include "graph_test_support.h"
#include "sound/graph/device_select.h"
#include "sound/output/silent_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kestrova::sound {
namespace {

class SilentOutputTest : public ::testing::Test {
protected:
    // Each test has its own clock and a device 0 of its own on it: none of an earlier test's
    // device state is taken over.
    void SetUp() override {
        internal::ResetSilentOutput();
        SetClock(&m_clock);
        m_output = std::make_shared<TSilentOutput>(m_clock);
        ASSERT_TRUE(m_output->Open(kRate, 2));
    }
    void TearDown() override {
        SetCurrentOutput(nullptr);
        m_output.reset();
        internal::ResetSilentOutput(); // before our clock goes
        SetClock(nullptr);
    }
    void Advance(int64_t ms) {
        m_clock.Advance(ms);
        m_output->WaitUntilCaughtUp();
    }
    int64_t Elapsed() const { return m_clock.TickCount64() - m_start; }

    TManualClock m_clock;
    const int64_t m_start = m_clock.TickCount64();
    std::shared_ptr<TSilentOutput> m_output;
};

TEST_F(SilentOutputTest, ATenSecondSourceOnDeviceZeroEndsAfterTenSecondsOfClock) {
    test::TTempFolder folder;
    test::WriteFloatWav(folder.File("ten.wav"), kRate, 1, std::vector<float>(10 * kRate, 0.25f));
    ASSERT_TRUE(SetDevice(0)); // the silent output on the installed clock
    std::shared_ptr<IOutput> device;
    ASSERT_EQ(internal::OutputOfDevice(0, device), 0);
    const auto* silent = dynamic_cast<const TSilentOutput*>(device.get());
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(&silent->Clock(), &m_clock) << "device 0 runs on this test's clock";
    EXPECT_EQ(silent->Rendered(), 0) << "a device 0 of this test's own, not an earlier one's";
    device.reset();
    const HSTREAM stream = StreamCreateFile(folder.File("ten.wav"), SAMPLE_FLOAT);
    ASSERT_NE(stream, 0u);
    const int64_t start = m_clock.TickCount64();
    ASSERT_TRUE(ChannelPlay(stream, false));
    int64_t ended = -1;
    for (int step = 0; step < 1100 && ended < 0; ++step) {
        m_clock.Advance(10);
        // The device's own output, made by SetDevice, renders on its own thread: wait for its
        // position rather than for the test's output.
        for (int wait = 0; wait < 2000; ++wait) {
            const QWORD position = ChannelGetPosition(stream, POS_BYTE);
            if (ChannelIsActive(stream) == ACTIVE_STOPPED ||
                static_cast<int64_t>(position / 4) >= (m_clock.TickCount64() - start) * kRate / 1000)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (ChannelIsActive(stream) == ACTIVE_STOPPED) ended = m_clock.TickCount64() - start;
    }
    EXPECT_GE(ended, 10000);
    EXPECT_LE(ended, 10000 + static_cast<int64_t>(TSilentOutput::kSliceMs));
    StreamFree(stream);
}

TEST_F(SilentOutputTest, AClockJumpIsCaughtUpAndNothingRendersAheadOfTheClock) {
    const int64_t slice = kRate * TSilentOutput::kSliceMs / 1000;
    Advance(5);
    EXPECT_EQ(m_output->Rendered(), 0) << "half a slice is not rendered yet";
    Advance(5);
    EXPECT_EQ(m_output->Rendered(), slice);
    for (int i = 0; i < 20; ++i) {
        Advance(7);
        EXPECT_LE(m_output->Rendered() * 1000, Elapsed() * kRate);
        EXPECT_GT((m_output->Rendered() + slice) * 1000, Elapsed() * kRate) << "every passed slice is rendered";
    }
    const int64_t before = Elapsed();
    m_clock.Advance(1000);
    m_output->WaitUntilCaughtUp();
    EXPECT_EQ(m_output->Rendered(), (before + 1000) / 10 * slice) << "the missed second is caught up";
}

TEST_F(SilentOutputTest, WhileTheRenderIsLockedNothingRendersAndTheSlicesDueFollowTheUnlock) {
    const int64_t slice = kRate * TSilentOutput::kSliceMs / 1000;
    Advance(20);
    ASSERT_EQ(m_output->Rendered(), 2 * slice);
    m_output->LockRender();
    m_output->LockRender();
    m_clock.Advance(100);
    // Long enough for the render thread to wake and find the render locked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_output->Rendered(), 2 * slice);
    m_output->UnlockRender();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_output->Rendered(), 2 * slice) << "locks nest";
    m_output->UnlockRender();
    m_output->WaitUntilCaughtUp();
    EXPECT_EQ(m_output->Rendered(), 12 * slice);
}

} // namespace
} // namespace kestrova::sound
