// The silent devices on the manual clock: the playback device plays in clock time through its
// paced mixer, the record device gives endless zeros.

#include "audio/bass_no_audio_devices.h"
#include "bass_source_fixture.h"
#include "sound/bass_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kestrova::test {
namespace {

class BassNoAudioDevicesTest : public TBassSourceFixture {};

TEST_F(BassNoAudioDevicesTest, ListUnderTheirNames) {
    auto playback = New<TBassNoPlaybackDevice>(Inst());
    auto record = New<TBassNoRecordDevice>(Inst());
    EXPECT_EQ(playback->GetID(), "NOAUDIO");
    EXPECT_EQ(playback->GetDisplayName(), "No audio output");
    EXPECT_EQ(record->GetID(), "NOAUDIO");
    EXPECT_EQ(record->GetDisplayName(), "No audio input");
    EXPECT_TRUE(Supports<INoAudioDevice>(TRef<IInterface>(playback.get())));
    EXPECT_TRUE(Supports<INoAudioDevice>(TRef<IInterface>(record.get())));
    EXPECT_EQ(record->GetSamplerate(), 44100);
    EXPECT_EQ(record->GetChannelCount(), 2);
    EXPECT_EQ(record->GetSampleFormat(), sf16bit);
    // Every source goes into the one mixer.
    EXPECT_EQ(playback->GetMixer().get(), playback->GetMixer().get());
}

TEST_F(BassNoAudioDevicesTest, AnItemEndsWhenTheClockHasPlayedIt) {
    const std::string path = folder.File("ten.wav");
    WriteFloatWav(path, kRate, 2, Tone(1000, 0.5f, kRate, 2, 10 * kRate));
    auto device = New<TBassNoPlaybackDevice>(Inst());
    TRef<IAudioSource> source = device->BuildFileSource(TRef<IPlaylistItem>(item.get()), path);
    Observe(source);
    source->Start();
    ClearReceived();
    const int64_t start = clock.TickCount64();
    int64_t endedAt = -1;
    for (int step = 0; step < 600 && endedAt < 0; ++step) {
        clock.Advance(20);
        sound::internal::TSyncDispatcher::Instance().WaitIdle();
        const auto types = Notifications();
        if (std::count(types.begin(), types.end(), "AUDIOSOURCE_EOF") > 0) endedAt = clock.TickCount64() - start;
    }
    // Within one 20 ms slice of the item's length, and only once, however long the clock runs on.
    EXPECT_NEAR(endedAt, 10000, 20);
    AdvanceInSteps(1000, 20);
    sound::internal::TSyncDispatcher::Instance().WaitIdle();
    const auto types = Notifications();
    EXPECT_EQ(std::count(types.begin(), types.end(), "AUDIOSOURCE_EOF"), 1);
    source->Stop();
    source = nullptr;
}

// The pull thread decodes one 20 ms slice per pass and sleeps 2 ms of clock time between passes,
// so a second the machine was busy is made up at 18 ms a pass: in 56 passes, none of them idle.
TEST_F(BassNoAudioDevicesTest, TheMixerCatchesUpAJumpAndNeverRunsAhead) {
    constexpr int64_t kSliceMs = 20;
    constexpr int64_t kPauseMs = 2;
    TBassNoAudioMixer mixer;
    const int64_t start = clock.TickCount64();
    // Each Advance returns once the pull thread sleeps again, so every step below is one pass.
    const auto stepUntilCaughtUp = [&](int limit) {
        int passes = 0;
        for (; passes < limit && mixer.DecodedMs() < clock.TickCount64() - start; ++passes) {
            clock.Advance(kPauseMs);
            EXPECT_LE(mixer.DecodedMs(), clock.TickCount64() - start + kSliceMs) << "ahead of the clock";
        }
        return passes;
    };
    clock.Advance(100);
    stepUntilCaughtUp(200);
    clock.Advance(1000);
    const int64_t pullsBefore = mixer.PullCount();
    const int passes = stepUntilCaughtUp(200);
    std::printf("caught up a 1 s jump in %d passes\n", passes);
    EXPECT_LE(passes, (1000 + kSliceMs - kPauseMs - 1) / (kSliceMs - kPauseMs) + 1);
    EXPECT_GE(mixer.PullCount() - pullsBefore, passes) << "a pass behind the clock always decodes";
    EXPECT_GE(mixer.DecodedMs(), clock.TickCount64() - start) << "the missed second is made up, not dropped";
}

TEST_F(BassNoAudioDevicesTest, TheSilentInputIsEndlessZeros) {
    auto record = New<TBassNoRecordDevice>(Inst());
    for (int round = 0; round < 2; ++round) {
        const uint32_t stream = record->CreateClientStream(sound::STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        std::vector<float> block(44100 * 2, 1.0f);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(sound::ChannelGetData(stream, block.data(), static_cast<uint32_t>(block.size() * 4)),
                      static_cast<int32_t>(block.size() * 4));
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));
        }
        record->FreeClientStream(stream);
    }
}

TEST_F(BassNoAudioDevicesTest, TheFirstUserWaitsForDataThatNeverComes) {
    auto record = New<TBassNoRecordDevice>(Inst());
    std::atomic<bool> returned{false};
    std::thread first([&] {
        record->AcquireDevice();
        returned = true;
    });
    for (int ms = 0; ms < kRecordStartSteps * kRecordStartStepMs - kRecordStartStepMs; ms += kRecordStartStepMs) {
        clock.Advance(kRecordStartStepMs);
        EXPECT_FALSE(returned.load()) << "after " << ms + kRecordStartStepMs << " ms";
    }
    // A thread that attached to the clock late waits a little longer; give it real time to.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < giveUp) {
        clock.Advance(kRecordStartStepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.join();
    EXPECT_TRUE(returned.load());
    record->AcquireDevice(); // the second user does not wait
    record->ReleaseDevice();
    record->ReleaseDevice();
}

TEST_F(BassNoAudioDevicesTest, NoManagerNoDevice) {
    instance->SetClients(nullptr);
    EXPECT_THROW(New<TBassNoPlaybackDevice>(Inst()), Exception);
}

} // namespace
} // namespace kestrova::test
