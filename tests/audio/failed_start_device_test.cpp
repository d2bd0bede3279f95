// A start that cannot reach the sink, on each kind of output of the test sound server: the sink
// refuses the next stream (the layer's test switch, as when the sink went away after the card
// was set up). A direct source's Start raises the layer's error and the source stays stopped; a
// device mixer, which starts with its first holder, fails that holder's build with the error and
// keeps nothing open. Once the sink takes streams again the same calls play. The silent device
// has no sink: nothing there is refused.

#include "audio/bass_no_audio_devices.h"
#include "sound/bass_errors.h"
#include "sound/graph/playback.h"
#include "sound/sound.h"
#include "sound_card_fixture.h"

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace kestrova::test {
namespace {

struct TFailedStartDeviceRow {
    const char* name;
    const char* mode;     // "Mode" of card 1
    const char* device;   // the device played on
    bool mixerStarts;     // the device's mixer starts with the build, else the source with Start
    bool refusable;       // plays through a stream of the sound server
};

class FailedStartDeviceTest : public TSoundCardFixture,
                              public ::testing::WithParamInterface<TFailedStartDeviceRow> {
protected:
    void TearDown() override {
        sound::internal::RefuseSinkStreams(0, 0);
        silent = nullptr;
        TSoundCardFixture::TearDown();
    }

    // Builds and starts a source on the row's device: the error text of the first of the two
    // that raises, none when both succeed.
    std::optional<std::string> BuildAndStart(TRef<IAudioSource>& oSource, bool& oFailedInBuild) {
        oFailedInBuild = false;
        try {
            oSource = Device(GetParam().device)->BuildFileSource(TRef<IPlaylistItem>(item.get()), tone);
        } catch (const EBassAudio& e) {
            oFailedInBuild = true;
            return std::string(e.what());
        }
        try {
            oSource->Start();
        } catch (const EBassAudio& e) {
            return std::string(e.what());
        }
        sources.push_back(oSource);
        return std::nullopt;
    }

    TRef<TBassNoPlaybackDevice> silent;
    std::string tone;
};

TEST_P(FailedStartDeviceTest, ARefusedStartRaisesTheLayersErrorAndTheNextStartPlays) {
    KESTROVA_REQUIRE_PULSE();
    const TFailedStartDeviceRow& row = GetParam();
    MakeCards(row.mode, 1);
    silent = New<TBassNoPlaybackDevice>(Inst());
    devices->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(silent.get())));
    tone = ToneOf(1000, 2.0);
    const int inputsBefore = SinkInputs();

    sound::internal::RefuseSinkStreams(1, 1);
    TRef<IAudioSource> source;
    bool failedInBuild = false;
    const std::optional<std::string> error = BuildAndStart(source, failedInBuild);
    if (!row.refusable) {
        EXPECT_FALSE(error) << *error;
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->GetIsPlaying());
        EXPECT_EQ(SinkInputs(), inputsBefore);
        return;
    }
    ASSERT_TRUE(error) << "the refused start was taken for a success";
    EXPECT_EQ(*error, "BASS_ChannelPlay: " + BassErrorText(sound::ERROR_INIT));
    EXPECT_EQ(failedInBuild, row.mixerStarts);
    if (!failedInBuild) {
        // The source stays stopped and can be started again.
        EXPECT_FALSE(source->GetIsPlaying());
    } else {
        // The mixer that did not start is gone, and the card is let go with it.
        EXPECT_FALSE(Initialised(1));
    }
    EXPECT_EQ(SinkInputs(), inputsBefore);

    // The sink takes streams again: the same calls play, on one stream of the server.
    if (failedInBuild) {
        ASSERT_FALSE(BuildAndStart(source, failedInBuild));
    } else {
        source->Start();
        sources.push_back(source);
    }
    EXPECT_TRUE(source->GetIsPlaying());
    EXPECT_EQ(SinkInputs(), inputsBefore + 1);
}

// A live input on the direct device plays from its build on: there the refusal fails the build.
class FailedStartLiveInputTest : public TSoundCardFixture {
protected:
    // The build waits for the input on the program's clock: it runs on a thread of its own while
    // the clock runs. The error text of the build, none when it succeeds.
    std::optional<std::string> BuildLiveInput(const TRef<IRecordDevice>& input, TRef<IAudioSource>& oSource) {
        std::optional<std::string> error;
        std::promise<void> built;
        std::future<void> done = built.get_future();
        std::thread builder([&] {
            try {
                oSource = Device("BASS:1:0")->BuildRecordDeviceSource(TRef<IPlaylistItem>(item.get()), input, 0);
            } catch (const EBassAudio& e) {
                error = e.what();
            }
            built.set_value();
        });
        // The build waits on the manual clock: move it on until the build is done.
        for (int step = 0; step < 30000 && done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready;
             ++step)
            clock.Advance(10);
        builder.join();
        return error;
    }
};

TEST_F(FailedStartLiveInputTest, ALiveInputTheSinkRefusesIsNotBuilt) {
    KESTROVA_REQUIRE_PULSE();
    MakeCards("HardwareMixing", 1);
    const TRef<IRecordDevice> input(New<TBassNoRecordDevice>(Inst()).get());
    const int inputsBefore = SinkInputs();
    sound::internal::RefuseSinkStreams(1, 1);
    TRef<IAudioSource> source;
    const std::optional<std::string> error = BuildLiveInput(input, source);
    ASSERT_TRUE(error) << "the refused live input was built";
    EXPECT_EQ(*error, "BASS_ChannelPlay: " + BassErrorText(sound::ERROR_INIT));
    EXPECT_EQ(SinkInputs(), inputsBefore);
    ASSERT_FALSE(BuildLiveInput(input, source));
    sources.push_back(source);
    EXPECT_EQ(SinkInputs(), inputsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedStartDeviceTest,
    ::testing::Values(TFailedStartDeviceRow{"Direct", "HardwareMixing", "BASS:1:0", false, true},
                      TFailedStartDeviceRow{"PairMixer", "SoftwareMixing", "BASS:1:0", true, true},
                      TFailedStartDeviceRow{"CardMixer", "MultichannelSoftwareMixing", "BASS:1:0", true, true},
                      TFailedStartDeviceRow{"Silent", "HardwareMixing", "NOAUDIO", false, false}),
    [](const ::testing::TestParamInfo<TFailedStartDeviceRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test
