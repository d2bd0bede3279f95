#include "core/factory.h"
#include "core/placeholder_action_list.h"
#include "core/standard_action_list.h"
#include "support/test_instance.h"
#include "support/test_files.h"
#include "test_action.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

std::vector<std::string> Journal() { return TTestAction::Journal(); }

class ActionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        TTestAction::ClearJournal();
        instance = NewTestInstance();
        instance->SetRootFolder(folder.Path());
        std::filesystem::create_directory(folder.File("config"));
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        factory->RegisterClass(IAction::IID, GetFactoryClass(TTestAction::Class()), 0);
        factory->RegisterClass(IAction::IID, GetFactoryClass(TTestEmergencyAction::Class()), 0);
    }
    void TearDown() override {
        instance->SetFactory(nullptr);
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }

    TRef<IAction> NewAction(const std::string& title, bool emergency = false) {
        TInstanceRef i(instance.get());
        TRef<IAction> action = emergency ? TRef<IAction>(New<TTestEmergencyAction>(i))
                                         : TRef<IAction>(New<TTestAction>(i));
        action->SetTitle(title);
        return action;
    }
    TRef<IActionList> NewList(const std::vector<TRef<IAction>>& actions) {
        TRef<IActionList> list = factory->CreateActionList();
        for (const auto& action : actions)
            list->Add(action);
        return list;
    }
    std::vector<TRecordedLogEntry> Log() { return instance->Logger().Entries(); }
    std::string OnAirFile() { return folder.File("config/OnAirActions.kva"); }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
};

TEST_F(ActionListTest, EmergencyActionsRunOnlyAfterAFailure) {
    NewList({NewAction("A"), NewAction("E", true), NewAction("B")})->Execute(0, 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionListTest, AFailureSkipsTheRestAndRunsTheEmergencyActions) {
    auto list = NewList(
        {NewAction("fail A"), NewAction("E", true), NewAction("B"), NewAction("fail E2", true)});
    EXPECT_NO_THROW(list->Execute(0, 0));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"fail A", "E", "fail E2"}));
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].category, lcError);
    EXPECT_EQ(log[0].message, "Error executing action fail A: fail A went wrong");
    EXPECT_EQ(log[1].message, "Error executing action fail E2: fail E2 went wrong");
}

TEST_F(ActionListTest, StandardListsSaveAsActionListFilesAndLoadBack) {
    auto list = NewList({NewAction("A"), NewAction("E", true)});
    SaveStandardActionList(TInstanceRef(instance.get()), salOnAir, list);
    ASSERT_TRUE(std::filesystem::exists(OnAirFile()));
    std::string text = ReadBytes(OnAirFile());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<ActionList>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Action Class=\"TestEmergency\">"), std::string::npos) << text;

    TRef<IActionList> loaded = LoadStandardActionList(TInstanceRef(instance.get()), salOnAir);
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(loaded->GetItem(0)->GetTitle(), "A");
    EXPECT_TRUE(SupportsIntf<IEmergencyAction>(loaded->GetItem(1)));
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionListTest, SavedFilesAreWellFormedXML) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    SaveStandardActionList(TInstanceRef(instance.get()), salMenu,
                           NewList({NewAction("<&>\"'"), NewAction("E", true)}));
    auto result =
        RunTool("xmllint --noout " + ShellQuote(folder.File("config/MenuActions.kva")) + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LoadStandardActionList(TInstanceRef(instance.get()), salMenu)->GetItem(0)->GetTitle(),
              "<&>\"'");
}

TEST_F(ActionListTest, OlderFilesNameTheElementAfterTheClassAndUnknownKindsAreDropped) {
    WriteBytes(folder.File("config/StartupActions.kva"),
               "<ActionList><Test><Title>old</Title></Test><Action Class=\"X\"/><Nope/><Action "
               "Class=\"Test\"><Title>new</Title></Action></ActionList>");
    auto list = LoadStandardActionList(TInstanceRef(instance.get()), salStartup);
    ASSERT_EQ(list->GetCount(), 2) << "kinds no module registered are dropped";
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "old");
    EXPECT_EQ(list->GetItem(1)->GetTitle(), "new");
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionListTest, AMissingFileGivesAnEmptyListSilently) {
    EXPECT_EQ(LoadStandardActionList(TInstanceRef(instance.get()), salPFLOff)->GetCount(), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionListTest, AFileThatDoesNotLoadGivesAnEmptyListAndOneWarning) {
    struct TCase {
        std::string content;
        std::string message;
    };
    const TCase cases[] = {
        {"not xml at all", "Not a valid XML file."},
        {"<ActionList><Action Class=\"Test\">", "XML Error "},
    };
    for (const TCase& c : cases) {
        size_t before = Log().size();
        WriteBytes(OnAirFile(), c.content);
        auto list = LoadStandardActionList(TInstanceRef(instance.get()), salOnAir);
        EXPECT_EQ(list->GetCount(), 0) << c.content;
        auto log = Log();
        ASSERT_EQ(log.size(), before + 1) << c.content;
        EXPECT_EQ(log.back().category, lcWarning);
        EXPECT_EQ(log.back().message.rfind("Error loading " + OnAirFile() + ": " + c.message, 0),
                  0u)
            << log.back().message;
    }
}

} // namespace
} // namespace kestrova::test
