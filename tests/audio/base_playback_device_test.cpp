// The device base: what a device that implements only the abstract operations answers, and
// the locker taken under the device's lock.

#include "audio/base_playback_device.h"
#include "core/exceptions.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace kestrova::test {
namespace {

class TBareDevice : public TBasePlaybackDevice {
    KESTROVA_CLASS(TBareDevice)
public:
    using TBasePlaybackDevice::TBasePlaybackDevice;

    std::string GetID() override { return "BARE"; }
    std::string GetDisplayName() override { return "Bare"; }
    TRef<IAudioSource> BuildFileSource(TItemRef, const std::string&) override { return nullptr; }
    TRef<IAudioSource> BuildNetworkFileSource(TItemRef, const std::string&) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildVirtualFileSource(TItemRef, const TRef<IStream>&) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildNetworkStreamSource(TItemRef, const std::string&, TTimeValue,
                                                int32_t) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildRecordDeviceSource(TItemRef, const TRef<IRecordDevice>&,
                                               TTimeValue) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildMultiSource(TItemRef, const TRef<IMultiPlaylist>&, const TByteSet&,
                                        bool) override {
        return nullptr;
    }

    // While set, GetLocker fails inside the hook, before the base class makes its locker.
    bool FailLocker = false;

protected:
    TRef<IInterface> DoGetLocker() override {
        if (FailLocker) throw std::runtime_error("no card");
        return TBasePlaybackDevice::DoGetLocker();
    }
};
KESTROVA_CLASS_IMPL(TBareDevice)

class BasePlaybackDeviceTest : public ::testing::Test {
protected:
    // The device is let go first because it was built on the instance. After that, a reference
    // that does not go away means that something of the device outlived it.
    void TearDown() override {
        device = nullptr;
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TRef<TTestInstance> instance = NewTestInstance();
    // Must stay declared after instance: members are initialised in the order of declaration, and
    // this one is built from it.
    TRef<TBareDevice> device = New<TBareDevice>(TInstanceRef(instance.get()));
};

TEST_F(BasePlaybackDeviceTest, OffersNoCapabilitiesAndRefusesSeveralRegions) {
    EXPECT_TRUE(device->GetCapabilities().Empty());
    try {
        // Null arguments are enough, since the refusal must come whatever is passed.
        device->BuildMultiRegionSource(nullptr, nullptr, false);
        FAIL() << "a device without pdcMultiRegion built a multi-region source";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Not supported.");
    }
}

TEST_F(BasePlaybackDeviceTest, EveryLockerIsANewObject) {
    // Both lockers are held at once. If the first were freed before the second was made, the
    // second could get the same address and the comparison would prove nothing.
    TRef<IInterface> first = device->GetLocker();
    TRef<IInterface> second = device->GetLocker();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(BasePlaybackDeviceTest, AFailingLockerLeavesTheDeviceFree) {
    device->FailLocker = true;
    EXPECT_THROW(device->GetLocker(), std::runtime_error);
    // Cleared before the thread starts, so its call takes the normal path and reads the flag
    // without a race.
    device->FailLocker = false;
    // Another thread would wait for ever on a lock left taken.
    auto other = std::async(std::launch::async, [this] { return device->GetLocker(); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Passes on an exception from the other thread as well, so a failure there cannot go
    // unnoticed.
    EXPECT_TRUE(other.get());
}

} // namespace
} // namespace kestrova::test
