/*
 * Checks that RegisterAudioLibrary connects playlist items to the sources that play them. Each
 * test asks an item for its source through BuildSource and looks at the class that comes back. The
 * fixture saves the installed hooks before registering and puts them back afterwards, so SetUp has
 * to read them first.
 */
#include "audio/audio_registration.h"
#include "audio/infinite_silence_audio_source.h"
#include "audio/slave_audio_source.h"
#include "audio_test_support.h"
#include "playlist/audio_source_hooks.h"
#include "playlist/infinite_silence_playlist_item.h"
#include "playlist/stream_playlist_item.h"
#include "recording_source.h"
#include "support/fake_playback_device.h"

namespace kestrova::test {

namespace {

class AudioRegistrationTest : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        saved = GetAudioSourceHooks();
        RegisterAudioLibrary();
    }
    void TearDown() override {
        // Restored while the base fixture still stands, so that the hooks of this test do not stay
        // installed for the next one.
        InstallAudioSourceHooks(saved);
        TAudioFixture::TearDown();
    }

    TAudioSourceHooks saved;
};

} // namespace

TEST_F(AudioRegistrationTest, InfiniteSilenceItemsPlayTheInfiniteSilenceSourceOnAnyDevice) {
    auto item = New<TInfiniteSilencePlaylistItem>(Inst());
    // The second round passes a null device: silence must play without one.
    for (TRef<IPlaybackDevice> device :
         {TRef<IPlaybackDevice>(MakeRef<TFakePlaybackDevice>("1").get()), TRef<IPlaybackDevice>()}) {
        TRef<IAudioSource> source = item->BuildSource(device, nullptr);
        ASSERT_TRUE(dynamic_cast<TInfiniteSilenceAudioSource*>(source.get()));
        EXPECT_EQ(source->GetItem().get(), static_cast<IPlaylistItem*>(item.get()));
        EXPECT_FALSE(source->IsCueable());
    }
}

TEST_F(AudioRegistrationTest, AStreamOfADurationPlaysASlaveSourceAroundTheDevicesSource) {
    auto item = New<TStreamPlaylistItem>(Inst());
    item->SetURL("http://127.0.0.1/live");
    item->SetDuration(600);
    auto device = MakeRef<TFakePlaybackDevice>("1");
    auto calls = std::make_shared<std::vector<std::string>>();
    // The device hands out a recording source, so whatever the slave passes on to it ends up in
    // calls.
    device->OnBuild = [&](const TDeviceCall& call) {
        return TRef<IAudioSource>(TRecordingSource::Create(Inst(), call.Item, calls).get());
    };
    TRef<IAudioSource> source = item->BuildSource(TRef<IPlaybackDevice>(device.get()), nullptr);
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(device->Calls[0].Operation, "NetworkStream");
    auto* slave = dynamic_cast<TSlaveAudioSource*>(source.get());
    ASSERT_TRUE(slave);
    // The 600 set on the item must come back as the duration of the slave.
    EXPECT_DOUBLE_EQ(source->GetDuration(), 600);
    EXPECT_EQ(source->GetItem().get(), static_cast<IPlaylistItem*>(item.get()));
    source->Start();
    source->Stop();
    EXPECT_EQ(*calls, (std::vector<std::string>{"DoStart", "DoStop"})) << "the device's source is driven";
}

} // namespace kestrova::test
