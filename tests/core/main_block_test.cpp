// The program's main block in this process, with modules of the tests in the module slots.

#include "core/base_main_window_class.h"
#include "core/contracts/factory.h"
#include "core/contracts/rest_plugin.h"
#include "core/local_settings.h"
#include "core/module_catalogue.h"
#include "core/program_start.h"
#include "core/version.h"
#include "instance_doubles.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Notes "run <tag>" with whether it got the running instance.
class TTestMainWindowClass final : public TBaseMainWindowClass {
public:
    // The id is what a mode is looked up by. The tag goes into the journal only and tells apart
    // classes registered under the same id.
    TTestMainWindowClass(std::string id, std::string tag) : m_id(std::move(id)), m_tag(std::move(tag)) {}
    std::string GetClassID() override { return m_id; }
    void Run(const TInstanceRef& iInstance) override {
        // The suffix appears when the instance or its module list is missing, so a plain "run
        // second" in the journal also proves that a working instance was passed.
        InstanceJournal()->Add("run " + m_tag + (iInstance && iInstance->GetModules() ? "" : " without instance"));
        for (const TRef<IFactoryClass>& plugin : iInstance->GetFactory()->GetClasses(IRESTPlugin::IID))
            InstanceJournal()->Add("REST plug-in " + plugin->GetClassID());
    }

private:
    std::string m_id, m_tag;
};

// Registers the main-window classes its test asks for.
class TModesTestModule final : public TTestModuleBase {
    KESTROVA_CLASS(TModesTestModule)
public:
    using TTestModuleBase::TTestModuleBase;
    // Static because the module is created inside RunMainBlock by the catalogue, where a test has
    // no object to hand values to. It outlives each test, so SetUp clears it.
    static inline std::vector<std::pair<std::string, std::string>> s_classes;
    void Initialize() override {
        TTestModuleBase::Initialize();
        // Registers in the order of the list, all with the same last argument of 0; the first test
        // counts on that order when ids repeat.
        for (auto& [id, tag] : s_classes)
            Instance()->GetFactory()->RegisterClass(
                kMainWindowClassCategory, TRef<IFactoryClass>(new TTestMainWindowClass(id, tag)), 0);
    }
};
KESTROVA_CLASS_IMPL(TModesTestModule)

class MainBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The journal is reached through a function and not owned by the fixture, so entries of an
        // earlier test have to be cleared.
        InstanceJournal()->Clear();
        TModesTestModule::s_classes.clear();
        catalogue.Add("TCoreModule",
                      [](const TInstanceRef& i) { return TRef<IModule>(New<TModesTestModule>(i).get()); });
    }
    // Runs the main block as if started with these arguments, with the program name put in front
    // as in a real argument list. Program folder, user data and local settings all lie in the
    // temporary folder, messages are collected instead of shown, and the outcome stays in state
    // for the test to look at.
    int Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "kestrova");
        TStartupEnvironment environment;
        environment.Arguments = arguments;
        environment.ProgramFolder = folder.Path() + "/exe/";
        environment.UserDataFolder = folder.File("xdg");
        environment.LocalSettings = &localSettings;
        environment.Modules = &catalogue;
        environment.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        return RunMainBlock(environment, &state);
    }
    std::vector<std::string> Journal() { return InstanceJournal()->Entries(); }

    TTempFolder folder;
    // Built from folder, which must therefore stay declared above it.
    TLocalSettings localSettings{folder.File("exe/LocalSettings.ini")};
    TModuleCatalogue catalogue;
    TStartupState state;
    std::vector<std::string> messages;
};

TEST_F(MainBlockTest, TheModeRegisteredLastRunsWithTheInstanceAndTheInstanceEndsAfterIt) {
    // No mode is named, so "playout" is expected. "Playout" differs in case and does not count,
    // and of the two exact matches the one registered last, "second", must run.
    TModesTestModule::s_classes = {{"playout", "first"}, {"Playout", "capital"}, {"playout", "second"}};
    EXPECT_EQ(Run({"-rootfolder", folder.File("kr")}), 0);
    // front() is evaluated only when the check fails, that is when there is at least one message.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The instance registers its own REST plug-in after the modules, once.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"initialize ModesTest", "run second",
                                                   "REST plug-in PlaylistRead",
                                                   "finalize ModesTest"}));
    EXPECT_EQ(state.Mode, "playout");
    EXPECT_FALSE(state.Instance) << "the instance is released when the block ends";
}

TEST_F(MainBlockTest, ModesCompareCaseSensitively) {
    TModesTestModule::s_classes = {{"playout", "lower"}};
    // The module registers "playout" only, so asking for "Playout" finds no mode and ends with 1.
    EXPECT_EQ(Run({"-rootfolder", folder.File("kr"), "-mode", "Playout"}), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Mode \"Playout\" is not available in this version or edition."}));
    // The modules were already initialized when the mode turned out to be missing, so they must be
    // finalized even though nothing ran.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"initialize ModesTest", "finalize ModesTest"}));
}

TEST_F(MainBlockTest, AModuleThatCannotStartEndsTheProgramWithItsMessage) {
    // Fills a second slot with a module that fails. Its own text must come after the general part
    // of the message, and the result is 1.
    catalogue.Add("TPlayoutModule",
                  [](const TInstanceRef& i) { return TRef<IModule>(New<TFailingTestModule>(i).get()); });
    EXPECT_EQ(Run({"-rootfolder", folder.File("kr")}), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Error creating Kestrova instance: the module cannot start"}));
}

TEST_F(MainBlockTest, ALayoutFileChoosesTheLayoutMode) {
    TModesTestModule::s_classes = {{"playout", "playout"}, {"layout", "layout"}};
    fs::create_directories(folder.File("kr/config"));
    WriteBytes(folder.File("kr/config/layout.ini"), "[General]\n");
    // Both modes are registered and none is asked for, so only the layout.ini in the config folder
    // can lead to "layout".
    EXPECT_EQ(Run({"-rootfolder", folder.File("kr")}), 0);
    EXPECT_EQ(state.Mode, "layout");
    // Entry 0 is the module's initialization, so the run is entry 1.
    EXPECT_EQ(Journal()[1], "run layout");
}

TEST_F(MainBlockTest, RootFolderDecisions) {
    const std::string release = GetFileVersionText(false, false);
    // Relative to the working folder.
    fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    // No mode class is registered in this test, so each run ends with 1. The root folder is
    // decided and created before that, and state still tells it.
    EXPECT_EQ(Run({"-rootfolder", "rel"}), 1);
    // Put back before the checks, because the working folder belongs to the whole process and
    // later tests would start from the wrong one.
    fs::current_path(previous);
    EXPECT_EQ(state.RootFolder, folder.Path() + "/rel/");
    EXPECT_TRUE(fs::is_directory(folder.File("rel/config")));

    // Nothing given, no config folder beside the program: the user's data folder.
    messages.clear();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(state.RootFolder, folder.File("xdg") + "/Kestrova/" + release + "/");
    EXPECT_TRUE(fs::is_directory(state.RootFolder + "config"));

    // A config folder beside the program makes its folder the root.
    fs::create_directories(folder.File("exe/config"));
    // A switch without a value leaves the choice to the next rule, and the config folder beside
    // the program now wins over the user's data folder used a moment ago.
    EXPECT_EQ(Run({"-rootfolder"}), 1) << "a switch without value is ignored";
    EXPECT_EQ(state.RootFolder, folder.Path() + "/exe/");
}

TEST_F(MainBlockTest, TheLocalSettingsNameTheRootWhenTheCommandLineDoesNot) {
    fs::create_directories(folder.File("exe"));
    WriteBytes(folder.File("exe/LocalSettings.ini"),
               "[Folders]\nRoot=" + folder.File("data/$RELEASE") + "\n");
    // Made after the file was written; the fixture's own settings object was constructed before
    // the file existed.
    TLocalSettings settings(folder.File("exe/LocalSettings.ini"));
    TStartupEnvironment environment;
    // The switch at the end has no value, so the command line names no root and the local settings
    // decide.
    environment.Arguments = {"kestrova", "-mode", "playout", "-rootfolder"};
    environment.LocalSettings = &settings;
    environment.Modules = &catalogue;
    EXPECT_EQ(RunMainBlock(environment, &state), 1);
    EXPECT_EQ(state.RootFolder, folder.File("data/" + GetFileVersionText(false, false)) + "/");
    EXPECT_TRUE(fs::is_directory(state.RootFolder + "config"));
}

TEST_F(MainBlockTest, FolderFailuresAreFatalAndBuildNoInstance) {
    // /proc is the kernel's own file system on Linux, where no folder can be created, whatever
    // rights the test runs with.
    EXPECT_EQ(Run({"-rootfolder", "/proc/kr"}), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Fatal: Unable to create root folder /proc/kr/"}));
    fs::create_directories(folder.File("kr"));
    // A plain file with the name of the config folder makes creating that folder fail, although
    // the root itself is fine.
    WriteBytes(folder.File("kr/config"), "a file");
    messages.clear();
    EXPECT_EQ(Run({"-rootfolder", folder.File("kr")}), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Fatal: Unable to create config folder " +
                                                  folder.File("kr/config")}));
    // Holds for both runs, as the journal is not cleared between them: the folders are settled
    // before any module is created.
    EXPECT_TRUE(Journal().empty()) << "no module was loaded";
}

TEST_F(MainBlockTest, TheCrashReporterGetsTheSettingsOfTheMainCategory) {
    fs::create_directories(folder.File("kr/config"));
    WriteBytes(folder.File("kr/config/Kestrova.ini"),
               "[Options]\nAutoSaveBugReport=on\nFreezeTimeout=0\n");
    TStartupEnvironment environment;
    environment.Arguments = {"kestrova", "-rootfolder", folder.File("kr")};
    environment.Modules = &catalogue;
    std::vector<TCrashReportSettings> seen;
    environment.ConfigureCrashReporter = [&](const TCrashReportSettings& s, const TInstanceRef& i) {
        EXPECT_TRUE(i);
        seen.push_back(s);
    };
    // The result is not checked. No mode is registered, so the run cannot succeed, but the crash
    // reporter must have been set up by then, exactly once.
    RunMainBlock(environment);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].BugReportFile, folder.File("kr/bugreport.txt"));
    EXPECT_TRUE(seen[0].AutoSaveBugReport);
    // This key is not in the file, so the value is the default; the other two settings come from
    // the lines written above.
    EXPECT_FALSE(seen[0].AutoSaveBugReportIfNotSent);
    EXPECT_EQ(seen[0].FreezeTimeout, 0);
}

TEST(BaseMainWindowClassTest, IsRunNotCreated) {
    TRef<IMainWindowClass> mode(new TTestMainWindowClass("tag", "x"));
    // The test class defines only GetClassID and Run, so these answers come from
    // TBaseMainWindowClass.
    EXPECT_EQ(mode->GetClassTypeDescription(), "Main window");
    EXPECT_EQ(mode->GetClassDescription(), "");
    EXPECT_EQ(mode->GetClassPriority(), 0);
    try {
        // The null instance does not matter, since the call must raise its error instead of
        // creating anything.
        mode->CreateInstance(nullptr);
        ADD_FAILURE() << "created";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Call Run() instead.");
    }
}

} // namespace
} // namespace kestrova::test
