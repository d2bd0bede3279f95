/*
 * Checks that a locker takes a record device when it is built and gives it back when it is
 * destroyed, and that the bass variant also holds one client stream in between. The device double
 * writes each call into one list, and the tests compare that list as a whole, so a missing, extra
 * or reordered call fails. The last test uses no device and reads channel count and rate back from
 * a mixer object over a real decoding mixer stream.
 */
#include "audio/base_bass_mixer.h"
#include "audio/record_device_locker.h"
#include "audio_test_support.h"
#include "sound/mixer.h"
#include "support/fake_record_device.h"

#include <string>
#include <vector>

namespace kestrova::test {
namespace {

// The shared record device double with client streams.
class TFakeBassRecordDevice final : public TFakeRecordDevice, public IBassRecordDevice {
public:
    uint32_t CreateClientStream(uint32_t iExtraFlags) override {
        calls.push_back("CreateClientStream " + std::to_string(iExtraFlags));
        // Any handle other than 0 would do, since 0 is what a locker without a device answers.
        return 77;
    }
    void FreeClientStream(uint32_t iStream) override { calls.push_back("FreeClientStream " + std::to_string(iStream)); }
};

using RecordDeviceLockerTest = TAudioFixture;

TEST_F(RecordDeviceLockerTest, HoldsTheDeviceAndOneClientStreamForItsLifetime) {
    TRef<TFakeBassRecordDevice> device(new TFakeBassRecordDevice());
    {
        auto locker = New<TBassRecordDeviceLocker>(Inst(), 0x100u, TRef<IRecordDevice>(device.get()));
        // The flags 0x100 are logged in decimal, hence 256.
        EXPECT_EQ(device->calls, (std::vector<std::string>{"Acquire", "CreateClientStream 256"}));
        EXPECT_EQ(locker->GetClientStream(), 77u);
        device->calls.clear();
    }
    // The stream is freed before the device is released, the reverse of the order in which they
    // were taken.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"FreeClientStream 77", "Release"}));
}

TEST_F(RecordDeviceLockerTest, PlainLockerAcquiresAndReleasesOnly) {
    TRef<TFakeBassRecordDevice> device(new TFakeBassRecordDevice());
    { New<TRecordDeviceLocker>(Inst(), TRef<IRecordDevice>(device.get())); }
    // The locker was a temporary that died at the end of its own statement, so Release is already
    // logged here.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"Acquire", "Release"}));
}

TEST_F(RecordDeviceLockerTest, NilDeviceDoesNothing) {
    auto locker = New<TBassRecordDeviceLocker>(Inst(), 0u, TRef<IRecordDevice>());
    EXPECT_EQ(locker->GetClientStream(), 0u);
    locker = nullptr; // destruction must not touch a device
}

TEST_F(RecordDeviceLockerTest, MixerAnswersItsChannelCountAndRate) {
    const sound::HSTREAM mixer = sound::Mixer_StreamCreate(48000, 6, sound::STREAM_DECODE);
    ASSERT_NE(mixer, 0u);
    {
        auto base = New<TBaseBassMixer>(Inst(), mixer);
        EXPECT_EQ(base->GetChannel(), mixer);
        EXPECT_EQ(base->GetChannelCount(), 6);
        EXPECT_EQ(base->GetSamplerate(), 48000);
    }
    // The inner scope has ended the mixer object by now, so it never holds a freed handle.
    sound::StreamFree(mixer);
}

} // namespace
} // namespace kestrova::test
