// The audio devices page over the test sound server's cards through the audio module: the tree of
// the device nodes, the devices each node may be given, what each row resolves to (its own
// device, or inherited along its defaults, grey and italic), and what ApplyConfig and SaveConfig
// put into the device configuration and "devices".

#include "config_program_fixture.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "shell/config/audio_devices_config_page.h"
#include "support/pulse_test_server.h"

#include <QComboBox>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>

namespace kestrova::test {
namespace {

// Opens the configuration window on a real instance and drives its audio devices page through the
// tree model and the page's own calls. The helpers turn a readable path such as Playlist 1\Player
// 1\PFL into a row, and from there into a node index or the text the row shows. Expected names
// come from the instance's device lists, so they follow what the sound server offers. Extra nodes
// are added before OpenForm, and an assignment stays in the page until ApplyConfig and then
// SaveConfig carry it on.
class ConfigAudioDevicesTest : public ConfigProgramFixture {
protected:
    void SetUp() override {
        ConfigProgramFixture::SetUp();
        // Two players in one playlist give the tests a second player whose node is still
        // unassigned.
        WriteIni("Kestrova", "[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=2\n"
                             "[Cartwall]\nEnabled=off\nPlayerCountX=1\nPlayerCountY=1\n");
        WriteIni("bass", "[Device 1]\nName=kestrova_stereo\n");
    }

    TAudioDevicesConfigPageForm& Page() {
        for (TBaseConfigPageForm* page : form->Pages())
            if (auto* found = dynamic_cast<TAudioDevicesConfigPageForm*>(page))
                return *found;
        // Throws because ASSERT macros need a function returning void, and there is no page to
        // refer to.
        throw std::runtime_error("no audio devices page");
    }
    // The tree row of a readable path.
    QModelIndex Row(const std::string& path) {
        QStandardItemModel& model = *Page().Model;
        // An invalid index stands for the root, so the walk starts at the top-level rows.
        QModelIndex parent;
        for (const std::string& level : SplitPagePath(path)) {
            QModelIndex found;
            for (int row = 0; row < model.rowCount(parent) && !found.isValid(); ++row)
                if (model.index(row, 0, parent).data().toString().toStdString() == level)
                    found = model.index(row, 0, parent);
            // A missing level ends the walk with an invalid index, which callers can test with
            // isValid.
            if (!found.isValid())
                return {};
            parent = found;
        }
        return parent;
    }
    // Gives -1 for a row that only groups others, such as a player.
    int NodeOf(const std::string& path) { return Page().NodeIndexOf(Row(path)); }
    // The device drop-down now open (closed ones wait hidden for their deletion).
    QComboBox* OpenEditor() {
        for (QComboBox* box : Page().vtDevices->findChildren<QComboBox*>("cbDevice"))
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // "device name" or "device name (inherited)", as the row shows it.
    std::string Shown(const std::string& path) {
        // A path that is not in the tree yields an invalid cell here, and so an empty text without
        // the suffix.
        const QModelIndex cell = Row(path).siblingAtColumn(1);
        const bool italic = cell.data(Qt::FontRole).value<QFont>().italic();
        const bool grey = cell.data(Qt::ForegroundRole).isValid();
        // The suffix depends on the italic font alone, so this check ties the grey colour to it.
        EXPECT_EQ(italic, grey) << path;
        return cell.data().toString().toStdString() + (italic ? " (inherited)" : "");
    }
    std::string NameOf(TAudioDeviceType type, const std::string& id) {
        // Both branches build the same reference type, which the conditional operator needs.
        TRef<IAudioDeviceList> list =
            type == adtPlayback ? TRef<IAudioDeviceList>(instance->GetPlaybackDevices().get())
                                : TRef<IAudioDeviceList>(instance->GetRecordDevices().get());
        const int32_t index = list->IndexOfID(id);
        // An unknown ID gives an empty name, which the caller has to rule out before comparing
        // with it.
        return index < 0 ? std::string() : list->GetAudioDevice(index)->GetDisplayName();
    }
    std::string DefaultName(TAudioDeviceType type) {
        TRef<IAudioDevice> device = instance->GetDeviceConfig()->GetDefaultDevice(type);
        return device ? device->GetDisplayName() : std::string();
    }
};

TEST_F(ConfigAudioDevicesTest, PlaybackAndPFLShareTheirGroupsAndTheDropDownListsTheDevices) {
    KESTROVA_REQUIRE_PULSE();
    StartInstance();
    // A recording node, so that the loop below also meets a row offering the recording devices.
    instance->GetDeviceConfig()->AddNode(adtRecording, "TestInput", "", "Inputs\\Test input",
                                         IRecordDevice::IID, false);
    OpenForm();
    Select("Audio Devices");
    const QModelIndex player = Row("Playlist 1\\Player 1");
    ASSERT_TRUE(player.isValid());
    EXPECT_EQ(Page().Model->rowCount(player), 2);
    // The player row carries no device itself; its two children do.
    EXPECT_EQ(Page().NodeIndexOf(player), -1);
    EXPECT_GE(NodeOf("Playlist 1\\Player 1\\Playback"), 0);
    EXPECT_GE(NodeOf("Playlist 1\\Player 1\\PFL"), 0);
    EXPECT_EQ(Row("Playlist 1\\Player 1\\PFL").parent(), player);

    struct TDropDownCase {
        const char* path;
        TAudioDeviceType type;
    };
    for (const TDropDownCase& c : {TDropDownCase{"Playlist 1\\Player 1\\Playback", adtPlayback},
                                   TDropDownCase{"Inputs\\Test input", adtRecording}}) {
        // Making the row current is enough to start editing, but the editor may appear only once
        // events are processed.
        Page().vtDevices->setCurrentIndex(Row(c.path));
        ASSERT_TRUE(ProcessEventsUntil([&] { return OpenEditor() != nullptr; }))
            << c.path << ": selecting a leaf starts editing";
        QComboBox* box = OpenEditor();
        std::vector<std::string> entries;
        for (int i = 0; i < box->count(); ++i)
            entries.push_back(box->itemText(i).toStdString());
        // The entry that clears the assignment comes first, then the devices in list order, so
        // device i stands at position i + 1.
        std::vector<std::string> expected = {"(not set)"};
        TRef<IAudioDeviceList> list =
            c.type == adtPlayback ? TRef<IAudioDeviceList>(instance->GetPlaybackDevices().get())
                                  : TRef<IAudioDeviceList>(instance->GetRecordDevices().get());
        for (int32_t i = 0; i < list->GetCount(); ++i)
            expected.push_back(list->GetAudioDevice(i)->GetDisplayName());
        EXPECT_EQ(entries, expected) << c.path;
        // With no devices the comparison above would still hold, both sides having just the first
        // entry.
        EXPECT_GT(entries.size(), 1u) << c.path << ": the test server's cards are listed";
        // Leaving the row closes its editor.
        QPointer<QComboBox> open = box;
        Page().vtDevices->setCurrentIndex(Row("Playlist 1"));
        // The QPointer becomes null when the box is deleted, so both a hidden and a deleted editor
        // end the wait.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !open || !open->isVisible(); })) << c.path;
    }
}

TEST_F(ConfigAudioDevicesTest, EachRowResolvesAlongItsDefaults) {
    KESTROVA_REQUIRE_PULSE();
    StartInstance();
    // Its default names a node that does not exist, so the row has to end at the default device.
    instance->GetDeviceConfig()->AddNode(adtPlayback, "Orphan", "NoSuchNode", "Tests\\Orphan",
                                         IPlaybackDevice::IID, false);
    OpenForm();
    TAudioDevicesConfigPageForm& page = Page();
    const std::string stereo = NameOf(adtPlayback, "BASS:1:0");
    ASSERT_FALSE(stereo.empty()) << "the stereo test card's first pair is BASS:1:0";
    const std::string fallback = DefaultName(adtPlayback) + " (inherited)";
    const std::string playback = "Playlist 1\\Player 1\\Playback";
    const std::string pfl = "Playlist 1\\Player 1\\PFL";
    struct TResolveCase {
        const char* name;
        std::string assign; // for the playback node; "-" leaves it
        std::string playbackShows;
        std::string pflShows;
    };
    // The cases run in order on one page, each starting from the assignment the last one left.
    // With BASS:1:0 the playback row shows the stereo device as its own and PFL shows it as
    // inherited; NotSet then takes it away again, and both return to the default device.
    for (const TResolveCase& c :
         {TResolveCase{"Unassigned", "-", fallback, fallback},
          TResolveCase{"Assigned", "BASS:1:0", stereo, stereo + " (inherited)"},
          TResolveCase{"NotSet", "", fallback, fallback},
          TResolveCase{"MissingDevice", "BASS:9:0", fallback, fallback}}) {
        // The dash is needed because an empty string is itself an assignment, the one that clears
        // the node.
        if (c.assign != "-")
            page.SetAssignment(NodeOf(playback), c.assign);
        EXPECT_EQ(Shown(playback), c.playbackShows) << c.name;
        EXPECT_EQ(Shown(pfl), c.pflShows) << c.name;
        // The orphan does not hang on the playback node, so its text is the same in each case.
        EXPECT_EQ(Shown("Tests\\Orphan"), fallback) << c.name;
    }
    // The last case left BASS:9:0 behind. Clearing it must empty the stored assignment, which the
    // row's text could not tell, as both show the default device.
    page.SetAssignment(NodeOf(playback), "");
    EXPECT_EQ(page.Assignment(page.Nodes()[NodeOf(playback)]), "");
}

TEST_F(ConfigAudioDevicesTest, ApplyAndSaveWriteExactlyTheAssignedNodes) {
    KESTROVA_REQUIRE_PULSE();
    // A key outside the edited node, there to show that saving leaves it alone.
    WriteIni("devices", "[Playback]\nCueEditor=BASS:1:0\n");
    OpenForm();
    const std::set<std::string> before = ConfigIniKeys(Ini("devices"));
    TAudioDevicesConfigPageForm& page = Page();
    // Paths count from one and node IDs from zero, so this is Player0_1.
    page.SetAssignment(NodeOf("Playlist 1\\Player 2\\Playback"), "BASS:1:0");
    EXPECT_EQ(instance->GetDeviceConfig()->GetAssignment(adtPlayback)->GetValue("Player0_1"), "")
        << "nothing reaches the device configuration before ApplyConfig";
    page.ApplyConfig();
    EXPECT_EQ(instance->GetDeviceConfig()->GetAssignment(adtPlayback)->GetValue("Player0_1"),
              "BASS:1:0");
    page.SaveConfig();
    // The comparison reads the INI file, so the written values have to reach it first.
    instance->GetConfig()->Flush();
    EXPECT_EQ(ConfigKeyDifference(ConfigIniKeys(Ini("devices")), before),
              std::vector<std::string>{"[Playback] Player0_1 = BASS:1:0"});
    // The reverse difference catches lost keys and changed values, since each entry holds key and
    // value together.
    EXPECT_EQ(ConfigKeyDifference(before, ConfigIniKeys(Ini("devices"))),
              std::vector<std::string>{});
}

} // namespace
} // namespace kestrova::test
