// The device numbers kept in "bass": only the exact section forms count, and new numbers are
// written back under the store's own prefix.

#include "audio/config_device_name_store.h"
#include "core/ref_counted.h"
#include "support/memory_configuration.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// A section counts when the prefix is followed by digits alone and its Name is not empty. "Device
// 12" gives 12, while "Device -1" and "Device 3a" give nothing, and "Devices 4" fails because an
// "s" stands where the prefix has its space.
TEST(ConfigDeviceNameStore, ReadsOnlyItsOwnSectionsWithANameAndWritesNewNumbersBack) {
    auto config = MakeRef<TMemoryConfiguration>();
    const struct {
        const char* section;
        const char* name;
    } stored[] = {
        {"Device 1", "kestrova_stereo"}, {"Device 2", ""},          {"Device x", "x"},
        {"Device -1", "minus"},          {"Device 3a", "three"},    {"Record Device 1", "kestrova_six.monitor"},
        {"Device 12", "twelve"},         {"Devices 4", "plural"},
    };
    for (const auto& entry : stored) config->WriteString("bass", entry.section, "Name", entry.name);
    // Device 5 has a well-formed section but no Name value, so it must not turn up in the loaded
    // map.
    config->WriteString("bass", "Device 5", "Mode", "SoftwareMixing");

    TConfigDeviceNameStore playback(TRef<IConfiguration>(config.get()), "Device ");
    EXPECT_EQ(playback.Load(), (std::map<uint32_t, std::string>{{1, "kestrova_stereo"}, {12, "twelve"}}));
    TConfigDeviceNameStore record(TRef<IConfiguration>(config.get()), "Record Device ");
    EXPECT_EQ(record.Load(), (std::map<uint32_t, std::string>{{1, "kestrova_six.monitor"}}));

    record.Store(0, "kestrova_stereo.monitor");
    EXPECT_EQ(config->ReadString("bass", "Record Device 0", "Name", ""), "kestrova_stereo.monitor");
    // Load sees the number just stored: 0 joins 1, which makes two. The playback store still has 1
    // and 12.
    EXPECT_EQ(record.Load().size(), 2u);
    EXPECT_EQ(playback.Load().size(), 2u) << "the other store's sections stay apart";
}

} // namespace
} // namespace kestrova::test
