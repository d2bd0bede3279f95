// The core GUI module: its table registered by name in order, the two pre-listen outputs it adds
// to the device configuration, and the remote commands of the windows it names.

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/module_list.h"
#include "core/core_registration.h"
#include "core/kestrova_instance.h"
#include "core/known_classes.h"
#include "core/module_catalogue.h"
#include "gui/config/base_config_page_form.h"
#include "shell/core_gui_module.h"
#include "shell/shell_registration.h"
#include "support/named_known_classes.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace kestrova::test {
namespace {


using TCoreGuiNames = std::vector<std::string>;

// Each test but one starts a real program instance on a temporary root and then asks it what the
// core GUI module has added: factory classes, audio device nodes or command lines. Start fills the
// catalogue, writes the ini and initializes the instance; CoreGUI, Listed and Lines only read from
// the result, so they need Start first. Classes to be made known have to be named before Start.
// The test of the registration table reads static data and needs no instance.
class CoreGUIModuleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The instance is empty in the test that only reads the table, and in the one that
        // finalizes its own instances, so both must pass through here without a call on null.
        if (instance) {
            // Finalize goes before Reset, while the instance is still held, and the known names
            // are taken back last, when this fixture has let go of the instance.
            instance->Finalize();
            instance.Reset();
        }
        m_madeKnown.Forget();
    }

    // Call it before Start, so that the names are known when the instance initializes its modules.
    // TearDown forgets them again, which keeps one test's names out of the next.
    void MakeKnown(const TCoreGuiNames& names) { m_madeKnown.Add(names); }
    // The program's instance on a new root whose main configuration file holds ini.
    void Start(const std::string& ini) {
        // Both registrations come before Create, which is handed the catalogue. They add to it on
        // each call, so a second Start in one test needs a new catalogue first.
        RegisterCoreModules(catalogue);
        RegisterShellModules(catalogue);
        std::filesystem::create_directories(folder.File("root/config"));
        WriteBytes(folder.File("root/config/Kestrova.ini"), ini);
        instance = TInstanceData::Create<TKestrovaInstance>(folder.File("root/"), "playout",
                                                            catalogue);
        instance->Initialize();
    }
    // Walks the instance's module list by ID and gives null when no module answers to "CoreGUI". A
    // test that must tell a missing module from a wrong one asserts on the result first.
    TRef<IModule> CoreGUI() {
        TRef<IModuleList> modules = instance->GetModules();
        for (int32_t i = 0; i < modules->GetCount(); ++i)
            if (modules->GetItem(i)->GetID() == "CoreGUI")
                return modules->GetItem(i);
        return nullptr;
    }
    // Class IDs in the order in which the factory hands them out, so a comparison with the result
    // checks order as well as content. A category without classes gives an empty list.
    TCoreGuiNames Listed(const TGUID& category) {
        TCoreGuiNames names;
        for (const auto& factoryClass : instance->GetFactory()->GetClasses(category))
            names.push_back(factoryClass->GetClassID());
        return names;
    }
    static std::vector<std::string> Lines(const TRef<IStrings>& list) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetItem(i));
        return lines;
    }

    TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;

private:
    TNamedKnownClasses m_madeKnown;
};

TEST_F(CoreGUIModuleTest, IsLoadedByTheInstanceAfterTheCoreAndPlayoutModules) {
    Start("[General]\n");
    TRef<IModule> module = CoreGUI();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetDescription(), "Kestrova Core GUI Module");
    TRef<IModuleList> modules = instance->GetModules();
    TCoreGuiNames ids;
    for (int32_t i = 0; i < modules->GetCount(); ++i)
        ids.push_back(modules->GetItem(i)->GetID());
    const auto core = std::find(ids.begin(), ids.end(), "Core");
    const auto coreGui = std::find(ids.begin(), ids.end(), "CoreGUI");
    // Only "Core" needs this check: the module was found above, so coreGui cannot be the end of
    // the list. Without that, a missing CoreGUI would still compare as later than Core.
    ASSERT_NE(core, ids.end());
    EXPECT_LT(core, coreGui);
}

TEST_F(CoreGUIModuleTest, RegistersTheKnownClassesOfItsTableInOrderAndSkipsTheOthers) {
    // Made known against the table's order, to see that the table decides it.
    MakeKnown({"TRecycleBinBrowserForm", "TAudioDevicesConfigPageForm", "TDirectoryBrowserForm"});
    Start("[General]\n");

    struct TCoreGuiCategoryCase {
        const char* name;
        TGUID category;
        TCoreGuiNames expected;
    };
    // A class may stand under several categories: TRecycleBinBrowserForm is expected among the
    // browsers and in its own category. The empty lists belong to categories for which none of the
    // three known names is registered, which shows that unknown rows are skipped and not entered
    // as blanks.
    const TCoreGuiCategoryCase cases[] = {
        {"browsers", kBrowserFormCategory, {"TDirectoryBrowserForm", "TRecycleBinBrowserForm"}},
        {"recycle bin browser", kRecycleBinBrowserCategory, {"TRecycleBinBrowserForm"}},
        {"directory browser", kDirectoryBrowserFormCategory, {"TDirectoryBrowserForm"}},
        {"directory tree browser", kDirectoryTreeBrowserFormCategory, {}},
        {"configuration pages", IConfigPageAdapter::IID, {"TAudioDevicesConfigPageForm"}},
        {"control panel pages", kControlPanelPageCategory, {"TAudioDevicesConfigPageForm"}},
        {"cue editors", kCueEditorFormCategory, {}},
        {"notification script plug-ins", kNotificationScriptPluginCategory, {}},
    };
    for (const TCoreGuiCategoryCase& c : cases)
        EXPECT_EQ(Listed(c.category), c.expected) << c.name;

    // Priority 0: a class of priority 1 goes before them, one of priority -1 after them.
    IFactory& factory = *instance->GetFactory();
    factory.RegisterClass(kBrowserFormCategory, MakeRef<TNamedFactoryClass>("Higher"), 1);
    factory.RegisterClass(kBrowserFormCategory, MakeRef<TNamedFactoryClass>("Lower"), -1);
    // Both extra classes are registered after the module's own, so "Higher" in front shows that
    // priority outweighs the order of registration. The two forms of equal priority keep their
    // table order between them.
    EXPECT_EQ(Listed(kBrowserFormCategory),
              (TCoreGuiNames{"Higher", "TDirectoryBrowserForm", "TRecycleBinBrowserForm", "Lower"}));
}

TEST_F(CoreGUIModuleTest, TheTableHoldsEveryCategoryInItsOrder) {
    // The rows that decide the order of the lists the windows show.
    std::vector<std::pair<TGUID, std::string>> browsers, pages, panelPages;
    // Reads the table itself, without an instance, so rows count here whether or not their class
    // is known to the program.
    for (const TClassRegistration& entry : TCoreGUIModule::Registrations()) {
        if (entry.Category == kBrowserFormCategory)
            browsers.emplace_back(entry.Category, entry.ClassName);
        else if (entry.Category == IConfigPageAdapter::IID)
            pages.emplace_back(entry.Category, entry.ClassName);
        else if (entry.Category == kControlPanelPageCategory)
            panelPages.emplace_back(entry.Category, entry.ClassName);
    }
    // The total covers all categories: 13 browsers, 28 pages and 11 panel pages make 52 rows, and
    // the other 46 belong to categories not collected here. Adding or removing a row means
    // changing this number too.
    EXPECT_EQ(TCoreGUIModule::Registrations().size(), 98u);
    // Has to stop the test on failure, because the fixed positions and back() below would
    // otherwise read outside the vector.
    ASSERT_EQ(browsers.size(), 13u);
    EXPECT_EQ(browsers[3].second, "TDummyObject");
    EXPECT_EQ(browsers[7].second, "TDummyObject");
    EXPECT_EQ(browsers[11].second, "TDummyObject");
    EXPECT_EQ(browsers.back().second, "TRecycleBinBrowserForm");
    EXPECT_EQ(pages.size(), 28u);
    ASSERT_EQ(panelPages.size(), 11u);
    // The control panel lists a subset of the configuration program's pages, in the same order.
    size_t at = 0;
    for (const auto& [category, name] : panelPages) {
        // The position only moves forward, which is what checks the order. With pages A, B, C the
        // panel list A, C stops at 0 and 2; the list C, A stops at 2 and then runs to 3, the end,
        // and fails. After one miss the position stays at the end, so the names behind it fail too
        // and the first message is the one to read.
        while (at < pages.size() && pages[at].second != name)
            ++at;
        EXPECT_LT(at, pages.size()) << name << " is no page of the configuration program, or "
                                                "stands out of its order";
    }
    for (const char* onlyInProgram : {"TPasswordsConfigPageForm", "TCartwallGeneralConfigPageForm",
                                      "TGUIConfigPageForm"})
        EXPECT_TRUE(std::none_of(panelPages.begin(), panelPages.end(),
                                 [&](const auto& p) { return p.second == onlyInProgram; }))
            << onlyInProgram;
}

TEST_F(CoreGUIModuleTest, AddsTheTwoPreListenOutputsWithTheirRegions) {
    // Two regions give three nodes per output: the plain one and one for each region, numbered
    // after the ini key. Item1=North becomes the suffix _Region1 in the ID and the last step
    // \North in the path.
    Start("[General]\n[Regions]\nItem1=North\nItem2=South\n");
    TRef<IAudioDeviceConfig> config = instance->GetDeviceConfig();
    struct TCoreGuiNode {
        TAudioDeviceType type;
        std::string defaultID, path;
        TGUID filter;
    };
    // Keyed by ID, so the order of the nodes does not matter and nodes that the cases do not name
    // are ignored.
    std::map<std::string, TCoreGuiNode> nodes;
    for (int32_t i = 0; i < config->GetNodeCount(); ++i) {
        TCoreGuiNode node;
        std::string id;
        // The node's values come back through the arguments; the ID goes into a local because it
        // becomes the key.
        config->GetNode(i, node.type, id, node.defaultID, node.path, node.filter);
        nodes[id] = node;
    }
    struct TCoreGuiNodeCase {
        const char* id;
        const char* defaultID;
        const char* path;
    };
    // The default follows the region as well: CueEditor_Region2 falls back on PFL_Region2, not on
    // the plain PFL.
    const TCoreGuiNodeCase cases[] = {
        {"CueEditor", "PFL", "PFL\\Cue Editor"},
        {"CueEditor_Region1", "PFL_Region1", "PFL\\Cue Editor\\North"},
        {"CueEditor_Region2", "PFL_Region2", "PFL\\Cue Editor\\South"},
        {"PFLScreenObject", "PFL", "PFL\\PFL Player Screen Object"},
        {"PFLScreenObject_Region1", "PFL_Region1", "PFL\\PFL Player Screen Object\\North"},
        {"PFLScreenObject_Region2", "PFL_Region2", "PFL\\PFL Player Screen Object\\South"},
    };
    for (const TCoreGuiNodeCase& c : cases) {
        auto it = nodes.find(c.id);
        // Ends the test when the node is missing, since the checks below read through the
        // iterator.
        ASSERT_NE(it, nodes.end()) << c.id;
        EXPECT_EQ(it->second.type, adtPlayback) << c.id;
        EXPECT_EQ(it->second.defaultID, c.defaultID) << c.id;
        EXPECT_EQ(it->second.path, c.path) << c.id;
        EXPECT_EQ(it->second.filter, IPlaybackDevice::IID) << c.id;
    }
    EXPECT_EQ(nodes.count("CueEditor_Region3"), 0u);
}

TEST_F(CoreGUIModuleTest, NamesTheWindowsCommandsOfEveryPlaylistAndPlayer) {
    Start("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=3\n[Playlist1]\nPlayerCount=3\n");
    const std::vector<std::string> lines = Lines(CoreGUI()->GetCommandList());
    // A playlist has 81 option lines and 12 progress bar lines, 93 in all. A player has 52: LOAD
    // and three EXTRAPFL lines, then 36 options and 12 progress bar lines. With three players a
    // playlist takes 93 + 3 * 52 = 249 lines, and two playlists with the 10 browser lines make
    // 508.
    constexpr size_t kPlaylistLines = 81 + 12, kPlayerLines = 4 + 36 + 12;
    constexpr size_t kPerPlaylist = kPlaylistLines + 3 * kPlayerLines;
    ASSERT_EQ(lines.size(), 2 * kPerPlaylist + 10);
    // The samples stand at the borders of the groups, so a line too many or too few in one group
    // shifts the samples behind it. Player 1-1 starts at 93, directly after its playlist's own
    // lines, and 93 + 52 = 145 starts player 1-2. The browser lines come last, from 498 on.
    const std::pair<size_t, const char*> samples[] = {
        {0, "PLAYLIST 1 GUIOPTION ColumnHeaders ON"},
        {1, "PLAYLIST 1 GUIOPTION ColumnHeaders OFF"},
        {2, "PLAYLIST 1 GUIOPTION ColumnHeaders ON/OFF"},
        {80, "PLAYLIST 1 GUIOPTION ExpandContainers ON/OFF"},
        {81, "PLAYLIST 1 PROGRESSBAR Enabled ON"},
        {92, "PLAYLIST 1 PROGRESSBAR NearestRamp ON/OFF"},
        {93, "PLAYER 1-1 LOAD"},
        {94, "PLAYER 1-1 EXTRAPFL ON"},
        {96, "PLAYER 1-1 EXTRAPFL ON/OFF"},
        {97, "PLAYER 1-1 GUIOPTION TruncateTime ON"},
        {132, "PLAYER 1-1 GUIOPTION TransparentButtons ON/OFF"},
        {133, "PLAYER 1-1 PROGRESSBAR Enabled ON"},
        {144, "PLAYER 1-1 PROGRESSBAR NearestRamp ON/OFF"},
        {145, "PLAYER 1-2 LOAD"},
        {kPerPlaylist, "PLAYLIST 2 GUIOPTION ColumnHeaders ON"},
        {2 * kPerPlaylist - 1, "PLAYER 2-3 PROGRESSBAR NearestRamp ON/OFF"},
        {2 * kPerPlaylist, "BROWSER FOCUS"},
        {2 * kPerPlaylist + 3, "BROWSER CURSOR UP"},
        {2 * kPerPlaylist + 9, "BROWSER TOGGLE SELECT"},
    };
    for (const auto& [index, text] : samples)
        EXPECT_EQ(lines[index], text) << "line " << index;
    // Every line once.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());

    // The instance's vocabulary holds them all (it compares without regard to case).
    auto upper = [](std::string text) {
        // The character goes through unsigned char because toupper is undefined for negative
        // values other than EOF.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    };
    std::set<std::string> vocabulary;
    for (const std::string& line : Lines(instance->GetCommandList()))
        vocabulary.insert(upper(line));
    // Checked in one direction only: the instance's list may hold further commands.
    for (const std::string& line : lines)
        EXPECT_TRUE(vocabulary.count(upper(line))) << line;
}

TEST_F(CoreGUIModuleTest, CountsFollowTheEngineInformation) {
    struct TCoreGuiCountCase {
        const char* ini;
        size_t expected;
    };
    // With 93 lines per playlist, 52 per player and 10 for the browser, the cases expect 10, 103,
    // 207 and 456 lines. The browser lines stay even without a playlist.
    const TCoreGuiCountCase cases[] = {
        {"[General]\nPlaylistCount=0\n", 10},
        {"[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=0\n", 93 + 10},
        {"[General]\nPlaylistCount=1\n", 93 + 2 * 52 + 10}, // two players by default
        {"[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=1\n[Playlist1]\nPlayerCount=4\n",
         2 * 93 + 5 * 52 + 10},
    };
    for (const TCoreGuiCountCase& c : cases) {
        Start(c.ini);
        EXPECT_EQ(CoreGUI()->GetCommandList()->GetCount(), static_cast<int32_t>(c.expected))
            << c.ini;
        instance->Finalize();
        instance.Reset();
        // Start registers the modules again, so the next round needs an empty catalogue; otherwise
        // they would be entered into the old one a second time.
        catalogue = TModuleCatalogue();
    }
}

} // namespace
} // namespace kestrova::test
