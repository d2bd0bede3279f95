// A shared-stream client in a mixer the test pulls: in the mixer from its construction, heard
// only while it plays, moved with the device, handed back when it goes.

#include "audio/bass_mix_playback_device.h"
#include "audio/bass_mix_shared_stream_source.h"
#include "bass_source_fixture.h"
#include "fake_shared_stream.h"
#include "support/fake_playback_device.h"

#include <future>
#include <thread>

namespace kestrova::test {
namespace {

class TMixDevice final : public TFakePlaybackDevice, public IBassMixPlaybackDevice {
public:
    TMixDevice(std::string id, TRef<IBassMixer> mixer) : TFakePlaybackDevice(std::move(id)), m_mixer(std::move(mixer)) {}
    TRef<IBassMixer> GetMixer() override { return m_mixer; }
    int32_t GetMixerSpeakers() override { return 0; }

private:
    TRef<IBassMixer> m_mixer;
};

// The shared stream owns the client channel and lends it to the source, which keeps it in a mixer.
// PulledPeak feeds the client and pulls the mixer in equal amounts, so a silent result means a
// muted client and not a starved one.
class BassMixSharedStreamSourceTest : public TBassSourceFixture {
protected:
    void SetUp() override {
        TBassSourceFixture::SetUp();
        shared = New<TFakeSharedStream>(Inst());
        for (auto* mixer : {&mixerA, &mixerB}) {
            const sound::HSTREAM handle = sound::Mixer_StreamCreate(
                kRate, 2, sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::MIXER_NONSTOP);
            m_handles.push_back(handle);
            *mixer = TRef<IBassMixer>(New<TBaseBassMixer>(Inst(), handle).get());
        }
    }
    void TearDown() override {
        // The source goes first because it hands its client back to the shared stream, which must
        // still exist then; the mixer streams are freed after both.
        source = nullptr;
        shared = nullptr;
        for (sound::HSTREAM handle : m_handles) sound::StreamFree(handle);
        mixerA = mixerB = nullptr;
        TBassSourceFixture::TearDown();
    }
    // Builds the source on a worker: its build waits a second on the clock the test advances.
    void Build() {
        std::promise<TRef<TBassMixSharedStreamSource>> promise;
        auto built = promise.get_future();
        std::thread builder([this, promise = std::move(promise)]() mutable {
            try {
                promise.set_value(TBassMixSharedStreamSource::Create(Inst(), 0, mixerA, 0, 0,
                                                                     TRef<IBassSharedStream>(shared.get()), nullptr));
            } catch (...) {
                // A failed build is carried over to the test's thread, where built.get() throws it
                // again.
                promise.set_exception(std::current_exception());
            }
        });
        // The clock may move only once the build has reached its wait. Advanced earlier, the 1000
        // ms would be over before the wait began, and the build would never finish.
        ASSERT_TRUE(shared->WaitUntilObserved());
        clock.WaitUntilSettled();
        clock.Advance(1000);
        ASSERT_EQ(built.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        source = built.get();
        builder.join();
    }
    // Puts a steady 16-bit level of a quarter into the client and pulls a tenth of a second.
    float PulledPeak(const TRef<IBassMixer>& mixer) {
        // 8192 / 32768 = 0.25, and kRate / 10 * 2 values are a tenth of a second in stereo,
        // exactly what the pull below takes.
        shared->Put(std::vector<int16_t>(kRate / 10 * 2, 8192));
        std::vector<float> block(kRate / 10 * 2);
        sound::ChannelGetData(mixer->GetChannel(), block.data(), static_cast<uint32_t>(block.size() * sizeof(float)));
        return Peak(block);
    }
    sound::QWORD Position() { return sound::Mixer_ChannelGetPosition(shared->Client(), sound::POS_BYTE); }

    TRef<TFakeSharedStream> shared;
    TRef<TBassMixSharedStreamSource> source;
    TRef<IBassMixer> mixerA, mixerB;

private:
    std::vector<sound::HSTREAM> m_handles;
};

TEST_F(BassMixSharedStreamSourceTest, StaysInTheMixerAndIsHeardOnlyWhilePlaying) {
    Build();
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(shared->Client()), mixerA->GetChannel());
    // Starts at a value no volume has, so the 0 checked below must come from the channel.
    float volume = -1;
    ASSERT_TRUE(sound::ChannelGetAttribute(shared->Client(), sound::ATTRIB_VOL, volume));
    EXPECT_EQ(volume, 0.0f);
    EXPECT_EQ(PulledPeak(mixerA), 0.0f);

    source->Start();
    EXPECT_NEAR(PulledPeak(mixerA), 0.25f, 0.001f);
    const sound::QWORD playing = Position();
    source->Stop();
    EXPECT_EQ(PulledPeak(mixerA), 0.0f);
    // The client was pulled on after Stop, so its position has grown although nothing was heard: a
    // stopped live source is muted, and its data is still consumed.
    EXPECT_GT(Position(), playing) << "it never rewinds";
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(shared->Client()), mixerA->GetChannel()) << "still in the mixer";
}

TEST_F(BassMixSharedStreamSourceTest, MovesWithTheDeviceAndHandsItsClientBack) {
    Build();
    auto deviceB = MakeRef<TMixDevice>("B", mixerB);
    ASSERT_TRUE(source->CanChangeDevice(TRef<IPlaybackDevice>(deviceB.get()), nullptr));
    EXPECT_FALSE(source->CanChangeDevice(TRef<IPlaybackDevice>(MakeRef<TFakePlaybackDevice>("P").get()), nullptr));
    source->Start();
    source->ChangeDevice(TRef<IPlaybackDevice>(deviceB.get()), nullptr);
    EXPECT_EQ(sound::Mixer_ChannelGetMixer(shared->Client()), mixerB->GetChannel());
    EXPECT_NEAR(PulledPeak(mixerB), 0.25f, 0.001f);

    // Noted beforehand, since the source hands the client back while it is destroyed and the
    // handle is needed for the comparison.
    const sound::HSTREAM client = shared->Client();
    source = nullptr;
    EXPECT_EQ(shared->freed, std::vector<uint32_t>{client});
}

} // namespace
} // namespace kestrova::test
