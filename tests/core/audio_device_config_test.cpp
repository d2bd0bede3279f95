// The device lists and the audio device configuration: nodes, assignment and the resolution of
// every node to a device along its chain of defaults.
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/ini_file_configuration.h"
#include "core/strings_adapter.h"
#include "support/fake_playback_device.h"
#include "support/fake_record_device.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

// Playback fake that also carries INoAudioDevice, the mark by which the configuration tells a
// silent device from a real one when it picks a default. It adds nothing else, so a difference in
// how it resolves comes from that interface alone.
class TFakeNoAudioDevice final : public TFakePlaybackDevice, public INoAudioDevice {
public:
    using TFakePlaybackDevice::TFakePlaybackDevice;
};

using TDevice = TRef<IAudioDevice>;

// Converts fakes and device interfaces to one reference type, so that EXPECT_EQ compares the same
// kind of pointer on both sides. A null reference stays null, which the case without devices
// relies on.
TDevice Dev(const TRef<IAudioDevice>& device) {
    return device;
}

class AudioDeviceConfigTest : public ::testing::Test {
protected:
    // The order matters: the configuration under test is created last, because its constructor
    // already reads the stored assignment, the regions and the device lists from the instance.
    // Parts set after that would be missing from the default nodes.
    void SetUp() override {
        instance = NewTestInstance();
        // This section becomes the playback assignment, so a node called "Player" resolves to D2
        // without a test assigning it.
        WriteBytes(folder.File("devices.ini"), "[Playback]\nPlayer=D2\n");
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        auto regions = TStringsAdapter::Create();
        // Region 0, "Common", gets no node of its own. "North" at index 1 gives the suffix
        // _Region1 and "South" at index 2 gives _Region2, and the region's name ends the node's
        // path.
        regions->Add("Common")->Add("North")->Add("South");
        instance->SetRegions(regions);
        // The silent device comes first on purpose: a default that merely took the first entry
        // would be N, not D1.
        instance->SetPlaybackDevices(PlaybackList({n, d1, d2}));
        auto records = New<TRecordDeviceList>(Inst());
        records->Add(TRef<IInterface>(r1.get()));
        instance->SetRecordDevices(records);
        config = New<TAudioDeviceConfig>(Inst());
    }
    // The configuration goes before the instance drops its parts. The last check then fails the
    // test if something still holds a reference to the instance.
    void TearDown() override {
        config.Reset();
        instance->ReleaseParts();
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // Keeps the given order, which matters to callers: the default device depends on it, and so
    // does the comparison of two lists.
    TRef<TPlaybackDeviceList> PlaybackList(const std::vector<TRef<TFakePlaybackDevice>>& devices) {
        auto list = New<TPlaybackDeviceList>(Inst());
        for (const auto& device : devices)
            list->Add(TRef<IInterface>(device.get()));
        return list;
    }
    // Adds a node without a DefaultID. The final true asks for region nodes as well, so one call
    // adds three nodes here: Player, Player_Region1 and Player_Region2.
    void AddPlayer() {
        config->AddNode(adtPlayback, "Player", "", "Players\\Player 1", IPlaybackDevice::IID, true);
    }
    // The comparable part of a node, so that a whole node list can be checked with one EXPECT_EQ.
    // The filter GUID is left out and has to be checked separately.
    struct TNodeText {
        int type;
        std::string id, defaultID, path;
        bool operator==(const TNodeText&) const = default;
    };
    // Reads the nodes in index order, so a comparison with the result also checks where new nodes
    // are placed.
    std::vector<TNodeText> Nodes() {
        std::vector<TNodeText> nodes;
        for (int32_t i = 0; i < config->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string id, defaultID, path;
            TGUID filter;
            config->GetNode(i, type, id, defaultID, path, filter);
            nodes.push_back({type, id, defaultID, path});
        }
        return nodes;
    }

    // Declared first and therefore destroyed last: the folder with devices.ini outlives the
    // instance whose configuration was created from it.
    TTempFolder folder;
    TRef<TTestInstance> instance;
    TRef<TFakePlaybackDevice> n = MakeRef<TFakeNoAudioDevice>("N");
    TRef<TFakePlaybackDevice> d1 = MakeRef<TFakePlaybackDevice>("D1");
    TRef<TFakePlaybackDevice> d2 = MakeRef<TFakePlaybackDevice>("D2");
    TRef<TFakeRecordDevice> r1 = MakeRef<TFakeRecordDevice>();
    TRef<TAudioDeviceConfig> config;
};

// Region nodes follow directly after their parent and name it as their DefaultID, so an unassigned
// region ends up with the parent's device. Only the playback default has them; the recording
// default stands alone.
TEST_F(AudioDeviceConfigTest, ConstructionAddsTheDefaultNodes) {
    const std::string playback = "Default devices\\Default playback device";
    EXPECT_EQ(Nodes(), (std::vector<TNodeText>{
                           {adtPlayback, "Default", "", playback},
                           {adtPlayback, "Default_Region1", "Default", playback + "\\North"},
                           {adtPlayback, "Default_Region2", "Default", playback + "\\South"},
                           {adtRecording, "Default", "", "Default devices\\Default record device"},
                       }));
    TAudioDeviceType type;
    std::string id, defaultID, path;
    TGUID filter;
    config->GetNode(0, type, id, defaultID, path, filter);
    EXPECT_EQ(filter, IPlaybackDevice::IID);
    config->GetNode(3, type, id, defaultID, path, filter);
    EXPECT_EQ(filter, IRecordDevice::IID);
    // Four nodes have the indexes 0 to 3, so 4 is the first index out of range.
    EXPECT_THROW(config->GetNode(4, type, id, defaultID, path, filter), EListError);
    // The stored assignment is there although no "Player" node has been added yet: assignments do
    // not depend on the nodes they name.
    EXPECT_EQ(config->GetAssignment(adtPlayback)->GetValue("Player"), "D2");
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Default")), Dev(d1)) << "the first real device";
    EXPECT_EQ(Dev(config->GetRecordDevice("Default")), Dev(r1));
}

TEST_F(AudioDeviceConfigTest, NodesResolveAlongTheirChain) {
    AddPlayer();
    // With false as the last argument a node gets no region nodes.
    config->AddNode(adtPlayback, "Cue", "Player", "Cue", IPlaybackDevice::IID, false);
    config->AddNode(adtPlayback, "Monitor", "", "Monitor", IPlaybackDevice::IID, false);
    // A names B before B exists, so a DefaultID may point forward. Adding B then closes the circle
    // A, B, A, which the resolution must leave instead of following it forever.
    config->AddNode(adtPlayback, "A", "B", "A", IPlaybackDevice::IID, false);
    config->AddNode(adtPlayback, "B", "A", "B", IPlaybackDevice::IID, false);
    // No device has the ID "Gone". For "Cue" the search therefore moves on to its DefaultID
    // "Player", whose assignment gives D2; "Monitor" has no DefaultID and ends at the default D1.
    config->SetSingleAssignment(adtPlayback, "Monitor", "Gone");
    config->SetSingleAssignment(adtPlayback, "Cue", "Gone");
    struct TCase {
        const char* node;
        TDevice expected;
    } cases[] = {
        {"Player", Dev(d2)},         // assigned
        {"Player_Region1", Dev(d2)}, // falls back to "Player"
        {"Cue", Dev(d2)},            // assigned device gone: its DefaultID node's device
        {"Monitor", Dev(d1)},        // gone, no DefaultID: the first device that plays
        {"A", Dev(d1)},              // a cycle of defaults ends at the default device
        {"B", Dev(d1)},
        {"Unknown", Dev(d1)}, // no such node: the type's default device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(Dev(config->GetAudioDevice(adtPlayback, c.node)), c.expected);
    }
    EXPECT_EQ(Dev(config->GetAudioDevice(adtRecording, "Unknown")), Dev(r1));
    // "Player" exists only as a playback node. Asked for as a recording node it counts as unknown
    // and gives the recording default.
    EXPECT_EQ(Dev(config->GetAudioDevice(adtRecording, "Player")), Dev(r1)) << "types apart";
}

TEST_F(AudioDeviceConfigTest, TheDefaultDeviceAvoidsNoAudioDevices) {
    auto n2 = MakeRef<TFakeNoAudioDevice>("N2");
    struct TCase {
        const char* name;
        std::vector<TRef<TFakePlaybackDevice>> devices;
        TDevice expected;
    } cases[] = {
        {"a real device after a silent one", {n, d2}, Dev(d2)},
        {"only silent devices: the last", {n, n2}, Dev(n2)},
        {"no devices", {}, nullptr},
    };
    AddPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the list in the instance; UpdateDevices then resolves the nodes against the new
        // list. The same configuration object goes through all the cases, so each one also shows
        // that nothing of the previous list is left behind.
        instance->SetPlaybackDevices(PlaybackList(c.devices));
        config->UpdateDevices();
        EXPECT_EQ(Dev(config->GetDefaultDevice(adtPlayback)), c.expected);
        // The node "Default" has no assignment, so it must agree with GetDefaultDevice, also when
        // both are null.
        EXPECT_EQ(Dev(config->GetAudioDevice(adtPlayback, "Default")), c.expected);
    }
    EXPECT_FALSE(config->GetNoAudioDevice(adtPlayback)) << "nothing fills the slot";
}

TEST_F(AudioDeviceConfigTest, RegionNodesComeAndGoWithTheirNode) {
    AddPlayer();
    config->AddNode(adtRecording, "PlayerInput", "", "Inputs", IRecordDevice::IID, false);
    auto nodes = Nodes();
    // Four default nodes, Player with its two region nodes, and PlayerInput make eight. New nodes
    // go to the end, so Player has index 4.
    ASSERT_EQ(nodes.size(), 8u);
    EXPECT_EQ(nodes[4], (TNodeText{adtPlayback, "Player", "", "Players\\Player 1"}));
    EXPECT_EQ(nodes[5],
              (TNodeText{adtPlayback, "Player_Region1", "Player", "Players\\Player 1\\North"}));
    EXPECT_EQ(nodes[6],
              (TNodeText{adtPlayback, "Player_Region2", "Player", "Players\\Player 1\\South"}));

    // One device for each region that has a node, North and South. Neither region node is
    // assigned, so both fall back to Player's D2.
    TRef<IPlaybackDeviceList> regionDevices = config->GetRegionDevices("Player");
    ASSERT_EQ(regionDevices->GetCount(), 2);
    EXPECT_EQ(Dev(regionDevices->GetItem(0)), Dev(d2));
    EXPECT_EQ(Dev(regionDevices->GetItem(1)), Dev(d2));

    // The prefix takes Player, both of its region nodes and also PlayerInput, a recording node,
    // although the call passes adtPlayback. The four default nodes are left.
    config->DeleteNodesByPrefix(adtPlayback, "Player");
    std::vector<std::string> left;
    for (const auto& node : Nodes())
        left.push_back(node.id);
    EXPECT_EQ(left, (std::vector<std::string>{"Default", "Default_Region1", "Default_Region2",
                                              "Default"}));
    config->DeleteNodesByPrefix(adtPlayback, "default");
    EXPECT_EQ(config->GetNodeCount(), 4) << "the prefix is case-sensitive";
}

// When a node with regions has a DefaultID, its region nodes point to the same region of that
// default node and not to their own parent. Cart is added before Player, so this also holds for a
// default node that comes later.
TEST_F(AudioDeviceConfigTest, RegionDefaultsFollowTheirDefaultNodesRegions) {
    config->AddNode(adtPlayback, "Cart", "Player", "Carts", IPlaybackDevice::IID, true);
    AddPlayer();
    auto nodes = Nodes();
    EXPECT_EQ(nodes[5].defaultID, "Player_Region1");
    EXPECT_EQ(nodes[6].defaultID, "Player_Region2");
    // Neither Cart_Region2 nor Player_Region2 is assigned, so the chain runs from Cart_Region2
    // over Player_Region2 to Player, which has D2.
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Cart_Region2")), Dev(d2));
}

TEST_F(AudioDeviceConfigTest, ChangesPostTheirDetails) {
    TRecorder recorder;
    TDefaultMessageQueue observer(Inst(), nullptr);
    observer.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    observer.Observe(config.get());
    AddPlayer();
    config->SetSingleAssignment(adtPlayback, "Player", "D1");
    // The messages reach the observer through its queue, so the test waits for both before it
    // looks at them. Adding Player with two region nodes posts a single nodes change; otherwise
    // the second message would not be the assignment change.
    ASSERT_TRUE(recorder.WaitFor(2));
    auto received = recorder.Received();
    EXPECT_EQ(received[0].type, "AUDIODEVICECONFIG_CHANGE");
    // The first data value says which part of the configuration changed, so an observer can tell
    // node changes from assignment changes under one message type.
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdADCNodes);
    EXPECT_EQ(received[1].type, "AUDIODEVICECONFIG_CHANGE");
    EXPECT_EQ(received[1].data[0].AsLongWord(), cdADCAssignment);
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Player")), Dev(d1));
    observer.StopObserving(config.get());

    auto assignment = TStringsAdapter::Create();
    assignment->Add("Player=D2");
    config->SetAssignment(adtPlayback, assignment);
    // Emptying the caller's list must not reach the configuration.
    assignment->Clear();
    EXPECT_EQ(config->GetAssignment(adtPlayback)->GetText(), "Player=D2\r\n") << "a copy";
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Player_Region2")), Dev(d2));
}

// A card that appears later (a sound server found after start) is added to the device list; the
// node assigned to it resolves to it once the devices are updated, and only then are the
// observers told, so an update that changes nothing stays quiet.
TEST_F(AudioDeviceConfigTest, UpdatingDevicesTellsOnlyWhenANodeResolvesAnew) {
    auto late = MakeRef<TFakePlaybackDevice>("Late");
    AddPlayer();
    // An assignment to a device that is not in the list is kept, so it can take effect when the
    // device appears.
    config->SetSingleAssignment(adtPlayback, "Player", "Late");
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Player")), Dev(d1)) << "not there yet: the default";
    TRecorder recorder;
    TDefaultMessageQueue observer(Inst(), nullptr);
    observer.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    // Observing starts after the node and the assignment are set, so their messages do not enter
    // the count below.
    observer.Observe(config.get());
    // Nothing has changed since the nodes were last resolved, so this update must not post.
    config->UpdateDevices();
    instance->GetPlaybackDevices()->Add(TRef<IInterface>(late.get()));
    // Now Player resolves to Late instead of D1, and its region nodes follow. This is the one
    // update of the three that posts.
    config->UpdateDevices();
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Player")), Dev(late));
    EXPECT_EQ(Dev(config->GetPlaybackDevice("Player_Region1")), Dev(late));
    config->UpdateDevices();
    observer.StopObserving(config.get());
    const auto received = recorder.Received();
    ASSERT_EQ(received.size(), 1u) << "the updates that changed nothing were quiet";
    EXPECT_EQ(received[0].type, "AUDIODEVICECONFIG_CHANGE");
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdADCDevices);
}

TEST_F(AudioDeviceConfigTest, ReadersNeverSeeAHalfResolvedSet) {
    AddPlayer();
    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The bracket ties both lookups to one resolved set. Without it an assignment could
            // fall between them, and the reader might get D2 for Player but D1 for its region
            // node.
            config->BeginRead();
            TDevice player = config->GetPlaybackDevice("Player");
            TDevice region = config->GetPlaybackDevice("Player_Region2");
            config->EndRead();
            if (!player || !(player == region))
                ++inconsistent;
        }
    });
    // Even rounds assign D2 and odd rounds D1, so every round after the first really changes the
    // device. Player_Region2 has no assignment and must follow each time.
    for (int i = 0; i < 100; ++i)
        config->SetSingleAssignment(adtPlayback, "Player", i % 2 ? "D1" : "D2");
    // The reader loops until this is set, so it has to come before the join.
    done = true;
    reader.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

TEST_F(AudioDeviceConfigTest, DeviceListsCompareAndFindByID) {
    auto list = PlaybackList({n, d1, d2});
    EXPECT_EQ(list->IndexOfID("D2"), 2);
    EXPECT_EQ(list->IndexOfID("d2"), -1) << "case-sensitive";
    EXPECT_EQ(list->IndexOfID("X"), -1);
    EXPECT_EQ(Dev(list->GetAudioDevice(1)), Dev(d1));
    // Equality needs the same device objects in the same order. A different object with an equal
    // ID is not enough, and a null list compares as unequal instead of raising an error.
    struct TCase {
        const char* name;
        TRef<IAudioDeviceList> other;
        bool equal;
    } cases[] = {
        {"same devices, same order", PlaybackList({n, d1, d2}), true},
        {"another order", PlaybackList({n, d2, d1}), false},
        {"another count", PlaybackList({n, d1}), false},
        {"another device with the same ID",
         PlaybackList({n, d1, MakeRef<TFakePlaybackDevice>("D2")}), false},
        {"nil", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->Equals(c.other), c.equal);
    }
    EXPECT_TRUE(list->Equals(list));
}

} // namespace
} // namespace kestrova::test
