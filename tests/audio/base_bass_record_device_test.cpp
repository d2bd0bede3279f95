/*
 * Drives a scripted record device whose starts and stops are counted and whose input blocks the
 * test hands in with Deliver. Each block goes to the recording targets, the client streams and the
 * level stream, and the tests compare what comes out of these with what went in. The first user's
 * AcquireDevice waits on the test clock for a first block, so a test either delivers one from the
 * OnStart hook or acquires in a second thread while the main thread moves the clock. Users are
 * counted, and each AcquireDevice needs its own ReleaseDevice.
 */
#include "audio_test_support.h"
#include "core/files/kestrova_stream_adapter.h"
#include "graph_test_support.h"
#include "scripted_record_device.h"
#include "sound/bass_errors.h"
#include "sound/sound.h"
#include "sound/sound_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace kestrova::test {
namespace {

// A recording target that takes every call except the two that store data. Both Write and Append
// throw, so the test does not depend on which of them the device uses.
class TFailingTarget final : public TRefCounted, public IWritableStream {
public:
    void Lock() override {}
    void Unlock() override {}
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int32_t Read(void*, int32_t) override { return 0; }
    int64_t GetSize() override { return 0; }
    int32_t Write(const void*, int32_t) override { throw Exception("disk full"); }
    int32_t Append(const void*, int32_t) override { throw Exception("disk full"); }
    void CopyFrom(const TRef<IStream>&) override {}
};

// Copies the samples' memory as it stands, in the machine's own byte order: 64 floats become 256
// bytes. An empty vector gives an empty string.
template <class T> std::string Bytes(const std::vector<T>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(T));
}

// Scales by 32768, so 0.5 becomes 16384. Samples must stay below 1.0, because 1.0 would become
// 32768, one more than int16_t holds.
std::vector<int16_t> ToInt16(const std::vector<float>& samples) {
    std::vector<int16_t> out;
    for (float s : samples) out.push_back(static_cast<int16_t>(std::lround(s * 32768.0f)));
    return out;
}

class BaseBassRecordDeviceTest : public TAudioFixture {
protected:
    TRef<TScriptedRecordDevice> NewDevice(TSampleFormat format = sfFloat, int32_t channels = 2) {
        return New<TScriptedRecordDevice>(Inst(), 44100, channels, format);
    }
    // A start that gets its first block at once, as a live input does.
    TRef<TScriptedRecordDevice> NewDeliveringDevice() {
        auto device = NewDevice();
        // The hook is stored in the device itself, so it captures a plain pointer. A counted
        // reference there would be a cycle that keeps the device alive for good.
        TScriptedRecordDevice* raw = device.get();
        device->OnStart = [raw] { raw->Deliver(Bytes(std::vector<float>(64, 0.0f))); };
        return device;
    }
};

TEST_F(BaseBassRecordDeviceTest, FirstUserStartsAndLastUserStops) {
    // Nothing moves the clock in this test, so the start has to get its block at once or the first
    // AcquireDevice would not return.
    auto device = NewDeliveringDevice();
    device->AcquireDevice();
    device->AcquireDevice();
    device->ReleaseDevice();
    EXPECT_EQ(device->Starts, 1);
    EXPECT_EQ(device->Stops, 0);
    EXPECT_EQ(device->GetUserCount(), 1);
    device->ReleaseDevice();
    EXPECT_EQ(device->Stops, 1);
    EXPECT_EQ(device->GetUserCount(), 0);
}

TEST_F(BaseBassRecordDeviceTest, SilentInputCountsItsUserAfterOneSecondOfClockTime) {
    auto device = NewDevice();
    // Atomic because the user thread sets it while this thread reads it.
    std::atomic<bool> done{false};
    std::thread user([&] {
        device->AcquireDevice();
        done = true;
    });
    // The waiting thread runs on the clock from before the start on.
    while (device->Starts < 1) std::this_thread::yield();
    // Stops one step short of the limit, at kRecordStartSteps - 1 steps, where the call must still
    // be waiting.
    AdvanceInSteps((kRecordStartSteps - 1) * kRecordStartStepMs, kRecordStartStepMs);
    // Lets the other thread come to rest first. Without this, a call that returned too early might
    // not have set the flag yet and the check would pass by luck.
    clock.WaitUntilSettled();
    EXPECT_FALSE(done) << "returned before its last step";
    clock.Advance(kRecordStartStepMs);
    user.join();
    // The user counts although no block came: running out of time ends the wait without failing
    // the acquire.
    EXPECT_EQ(device->GetUserCount(), 1);
    EXPECT_FALSE(device->GetDataArrived());
    device->ReleaseDevice();
}

TEST_F(BaseBassRecordDeviceTest, FailingTargetCostsTheOthersNothing) {
    auto device = NewDevice();
    auto first = MakeRef<TMemoryStreamAdapter>();
    auto third = MakeRef<TMemoryStreamAdapter>();
    device->StartRecordingToStream(TRef<IWritableStream>(first.get()));
    // Placed between two good targets, so a delivery loop that ended at the exception would show
    // as missing data in the third.
    device->StartRecordingToStream(TRef<IWritableStream>(MakeRef<TFailingTarget>().get()));
    device->StartRecordingToStream(TRef<IWritableStream>(third.get()));
    const uint32_t client = device->CreateClientStream(sound::STREAM_DECODE);

    // The two blocks differ in pitch and level, so a swapped, lost or repeated block cannot equal
    // a + b.
    const std::string a = Bytes(Tone(1000, 0.25f, 44100, 2, 441));
    const std::string b = Bytes(Tone(500, 0.5f, 44100, 2, 441));
    device->Deliver(a);
    device->Deliver(b);

    EXPECT_EQ(first->Bytes(), a + b);
    EXPECT_EQ(third->Bytes(), a + b);
    std::string heard(a.size() + b.size(), '\0');
    EXPECT_EQ(sound::ChannelGetData(client, heard.data(), static_cast<uint32_t>(heard.size())),
              static_cast<int32_t>(heard.size()));
    EXPECT_EQ(heard, a + b);
    EXPECT_TRUE(device->GetDataArrived());

    // Only the first target leaves. The next block must reach the third and no longer the first.
    device->StopRecordingToStream(TRef<IWritableStream>(first.get()));
    device->Deliver(a);
    EXPECT_EQ(first->Bytes(), a + b);
    EXPECT_EQ(third->Bytes(), a + b + a);
}

TEST_F(BaseBassRecordDeviceTest, ClientStreamHasTheDeviceFormatAndIsFreedOnRequest) {
    auto device = NewDevice();
    const uint32_t client = device->CreateClientStream(sound::STREAM_DECODE);
    ASSERT_NE(client, 0u);
    sound::TChannelInfo info;
    ASSERT_TRUE(sound::ChannelGetInfo(client, info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_TRUE(info.flags & sound::SAMPLE_FLOAT);
    EXPECT_TRUE(info.flags & sound::STREAM_DECODE);
    device->FreeClientStream(client);
    EXPECT_FALSE(sound::ChannelGetInfo(client, info));
}

TEST_F(BaseBassRecordDeviceTest, ClientStreamThatCannotBeMadeRaisesTheLayerError) {
    auto device = NewDevice();
    device->SetChannelsForTest(0); // no stream can have no channels
    try {
        device->CreateClientStream(sound::STREAM_DECODE);
        FAIL() << "no exception";
    } catch (const EBassAudio& e) {
        // The expected text is built from the error code after the throw, so the code of the
        // failed creation must still be the current one here.
        EXPECT_EQ(std::string(e.what()),
                  "BASS_StreamCreate for client stream failed: " + BassErrorText(sound::ErrorGetCode()));
    }
}

TEST_F(BaseBassRecordDeviceTest, DestructionFreesClientStreamsAndTheLevelStream) {
    auto device = NewDevice();
    const uint32_t first = device->CreateClientStream(0);
    const uint32_t second = device->CreateClientStream(sound::STREAM_DECODE);
    // The handles are kept as plain numbers, so they can still be looked up once the device is
    // gone.
    const sound::HSTREAM levels = device->GetLevelStream();
    // Drops the only reference, so the destructor has run before the lookups below.
    device = nullptr;
    sound::TChannelInfo info;
    EXPECT_FALSE(sound::ChannelGetInfo(first, info));
    EXPECT_FALSE(sound::ChannelGetInfo(second, info));
    EXPECT_FALSE(sound::ChannelGetInfo(levels, info));
}

TEST_F(BaseBassRecordDeviceTest, LevelsFollowTheBlockInEitherSampleFormat) {
    const std::vector<float> tone = Tone(1000, 0.5f, 44100, 2, 4410);
    for (TSampleFormat format : {sfFloat, sf16bit}) {
        SCOPED_TRACE(format == sfFloat ? "float" : "16-bit");
        auto device = NewDevice(format);
        // The same tone in the device's own format: a peak of 0.5 is stored as 16384 in 16 bits
        // and must read back as 0.5, hence one tolerance for both.
        device->Deliver(format == sfFloat ? Bytes(tone) : Bytes(ToInt16(tone)));
        TLevelArray levels;
        ASSERT_TRUE(device->GetLevels(levels));
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_NEAR(levels[0], 0.5f, 0.001f);
        EXPECT_NEAR(levels[1], 0.5f, 0.001f);
    }
}

TEST_F(BaseBassRecordDeviceTest, ChangedChannelCountReachesTheMetersAtTheNextStart) {
    auto device = NewDeliveringDevice();
    device->AcquireDevice();
    device->ReleaseDevice();
    EXPECT_EQ(device->GetLevelChannelCount(), 2);

    device->SetChannelsForTest(1);
    EXPECT_EQ(device->GetLevelChannelCount(), 2); // the running set-up stays until the next start
    // Without the hook, the second start gets no silent block of its own and waits for the one
    // delivered below.
    device->OnStart = nullptr;
    // Arrives while the meters are still set up for two channels: two frames with 0.1 on the left
    // and 0.7 on the right.
    device->Deliver(Bytes(std::vector<float>{0.1f, 0.7f, 0.1f, 0.7f}));
    std::atomic<bool> done{false};
    std::thread user([&] {
        device->AcquireDevice();
        done = true;
    });
    while (device->Starts < 2) std::this_thread::yield();
    // A mono block: a stereo level stream would read its samples as left and right.
    device->Deliver(Bytes(std::vector<float>{0.1f, 0.7f, 0.1f, 0.7f}));
    while (!done) clock.Advance(kRecordStartStepMs);
    user.join();
    EXPECT_EQ(device->GetLevelChannelCount(), 1);
    TLevelArray levels;
    ASSERT_TRUE(device->GetLevels(levels));
    // One level, not two: as mono, all four samples belong to a single channel, whose peak is 0.7.
    // Read as stereo they would give 0.1 and 0.7.
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0], 0.7f, 1e-6f);
    device->ReleaseDevice();
}

} // namespace
} // namespace kestrova::test
