// The manager lookup, the option tables and the speaker pairs.
#include "audio/bass_mix_playback_device.h"
#include "core/client_list.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "sound/bass_manager.h"
#include "sound/bass_options.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::test {
namespace {

// Checks the helpers around the BASS modules: the search for the manager among an instance's
// clients, and the tables that turn options and speaker pairs into names, captions and stream
// flags. The lookup tests fill a client list with stubs, one kind that is a manager and one that
// is not. The table tests need no instance and compare plain calls with literal values.
class TOtherClient final : public TRefCounted {};
// The methods can stay empty because the lookup goes by the interface a client has, not by what it
// does.
class TManager final : public TRefCounted, public IBassManager {
public:
    TBassOptions GetOptions() override { return options; }
    void AcquireRecordDevice(int32_t) override {}
    void ReleaseRecordDevice(int32_t) override {}
    TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() override { return nullptr; }
    TBassOptions options;
};

TEST(GetBassManager, ReturnsTheFirstClientThatIsOne) {
    auto instance = NewTestInstance();
    TRef<TClientList> clients(new TClientList());
    instance->SetClients(clients);
    // A client that is no manager comes first, so the lookup has to fail while it is alone and
    // step over it later.
    clients->AddStrong(TRef<IInterface>(new TOtherClient()));
    EXPECT_THROW(
        {
            try {
                GetBassManager(instance);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "BassManager module not found");
                // Thrown on so that the outer EXPECT_THROW still sees the exception after its text
                // was checked.
                throw;
            }
        },
        Exception);
    TRef<TManager> first(new TManager()), second(new TManager());
    clients->AddStrong(TRef<IInterface>(static_cast<IBassManager*>(first.get())));
    clients->AddStrong(TRef<IInterface>(static_cast<IBassManager*>(second.get())));
    // Both managers qualify, so their order in the list decides.
    EXPECT_EQ(GetBassManager(instance).get(), static_cast<IBassManager*>(first.get()));
}

TEST(GetBassManager, AnInstanceWithoutClientsHasNone) {
    EXPECT_THROW(GetBassManager(NewTestInstance()), Exception);
}

TEST(BassOptions, StoredNamesCaptionsAndFlags) {
    // The prefixes differ in length (bo, bnpdo, bnrdo, bndm) and are dropped whole.
    EXPECT_EQ(GetEnumNameWithoutPrefix(boStreamPrescan), "StreamPrescan");
    EXPECT_EQ(GetEnumNameWithoutPrefix(boPitching), "Pitching");
    EXPECT_EQ(GetEnumNameWithoutPrefix(bnpdoForceMultichannel), "ForceMultichannel");
    EXPECT_EQ(GetEnumNameWithoutPrefix(bnpdoKeepOpen), "KeepOpen");
    EXPECT_EQ(GetEnumNameWithoutPrefix(bnrdoSampleFloat), "SampleFloat");
    EXPECT_EQ(GetEnumNameWithoutPrefix(bndmMultichannelSoftwareMixing), "MultichannelSoftwareMixing");
    EXPECT_EQ(Caption(boStreamPrescan), "Force high precision cueing for VBR files (BASS_STREAM_PRESCAN)");
    EXPECT_EQ(Caption(bnpdoSampleSoftware), "Disable hardware mixing (BASS_SAMPLE_SOFTWARE)");
    EXPECT_EQ(Caption(bnrdoSampleFloat), "Use floating point data (BASS_SAMPLE_FLOAT)");
    EXPECT_EQ(Caption(bndmSoftwareMixing), "Software mixing");

    EXPECT_EQ(BassOptionsToStreamFlags({boStreamPrescan}), 0x20000u);
    EXPECT_EQ(BassOptionsToStreamFlags({boPitching}), 0u);
    // Flags are combined by OR: 0x10 for software mixing and 0x100 for float samples give 0x110.
    // Options without a stream flag, as in the next check, add no bits.
    EXPECT_EQ(PlaybackDeviceOptionsToStreamFlags({bnpdoSampleSoftware, bnpdoSampleFloat}), 0x110u);
    EXPECT_EQ(PlaybackDeviceOptionsToStreamFlags({bnpdoForceMultichannel, bnpdoIgnoreSpeakers, bnpdoKeepOpen}), 0u);

    // Values outside the option enums get an empty caption, whereas an unknown mode falls back to
    // its enum name.
    EXPECT_EQ(Caption(static_cast<TBassOption>(2)), "");
    EXPECT_EQ(Caption(static_cast<TBassNativePlaybackDeviceOption>(9)), "");
    EXPECT_EQ(Caption(static_cast<TBassNativePlaybackDeviceMode>(3)), GetEnumNameWithoutPrefix(static_cast<TBassNativePlaybackDeviceMode>(3)));
}

TEST(SpeakerPairs, CaptionsAndFlags) {
    const char* captions[] = {"default", "front (1/2)", "rear (3/4)", "sub/center (5/6)", "7/8", "9/10"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SpeakerPairCaption(i), captions[i]);
    EXPECT_EQ(SpeakerFlags(0), 0u);
    // The pair number goes into the top byte: 2 shifted left by 24 bits is 0x2000000. 127 is the
    // largest accepted, as 128 would reach the highest bit, 0x80000000.
    EXPECT_EQ(SpeakerFlags(2), 0x2000000u);
    EXPECT_EQ(SpeakerFlags(127), 0x7F000000u);
    EXPECT_THROW(SpeakerFlags(128), ERangeError);
}

} // namespace
} // namespace kestrova::test
