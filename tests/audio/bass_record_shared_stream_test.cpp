/*
 * Checks that a shared stream over a record device hands out one and the same client stream to its
 * callers, and that it occupies the device only while it is referenced itself. The scripted device
 * stands in for hardware: a test pushes bytes in with Deliver and reads them back through the
 * sound layer from the client handle. The fixture keeps its own reference to the device, so its
 * counters can still be read after the shared stream is gone.
 */
#include "audio/bass_record_shared_stream.h"
#include "audio_test_support.h"
#include "scripted_record_device.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::test {
namespace {

class BassRecordSharedStreamTest : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        device = New<TScriptedRecordDevice>(Inst(), 44100, 2, sfFloat);
        // The hook is stored in the device itself, so it captures a plain pointer; a counted
        // reference would keep the device alive for good.
        TScriptedRecordDevice* raw = device.get();
        device->OnStart = [raw] { raw->Deliver(std::string(64, '\0')); };
    }
    void TearDown() override {
        device = nullptr;
        TAudioFixture::TearDown();
    }
    TRef<TBassRecordSharedStream> NewShared(uint32_t flags = sound::STREAM_DECODE) {
        return New<TBassRecordSharedStream>(Inst(), flags, TRef<IRecordDevice>(device.get()));
    }

    TRef<TScriptedRecordDevice> device;
};

TEST_F(BassRecordSharedStreamTest, OneClientStreamWhateverTheFlags) {
    auto shared = NewShared();
    const uint32_t handle = shared->GetClientStream(0);
    ASSERT_NE(handle, 0u);
    for (uint32_t flags : {0u, sound::STREAM_DECODE, sound::SAMPLE_FLOAT})
        EXPECT_EQ(shared->GetClientStream(flags), handle) << "flags " << flags;

    // Giving the handle back does not end the stream, since other callers may hold the same one;
    // the block delivered next is still heard through it.
    shared->FreeClientStream(handle);
    const std::vector<float> block{0.25f, -0.25f, 0.5f, -0.5f};
    device->Deliver(std::string(reinterpret_cast<const char*>(block.data()), block.size() * 4));
    std::vector<float> heard(block.size());
    EXPECT_EQ(sound::ChannelGetData(handle, heard.data(), 16), 16);
    EXPECT_EQ(heard, block);

    EXPECT_FALSE(shared->HasDynamicTitle());
    EXPECT_EQ(shared->GetDynamicTitle(), "");
}

TEST_F(BassRecordSharedStreamTest, LastReferenceReleasesTheDevice) {
    auto shared = NewShared();
    EXPECT_EQ(device->Starts, 1);
    EXPECT_EQ(device->GetUserCount(), 1);
    const uint32_t handle = shared->GetClientStream(0);
    shared = nullptr;
    EXPECT_EQ(device->Stops, 1);
    EXPECT_EQ(device->GetUserCount(), 0);
    sound::TChannelInfo info;
    EXPECT_FALSE(sound::ChannelGetInfo(handle, info));
}

} // namespace
} // namespace kestrova::test
