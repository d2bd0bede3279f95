/*
 * Tests a list of configured objects that is loaded from and saved to numbered sections of an INI
 * file and that switches its items on and off together. For each section the list picks a class
 * from the factory by the section's Type, within the category the list names. The tests write and
 * read the file with the crudini tool, so that storage is checked independently of the
 * configuration class. Items write their starts and stops into a shared journal, and errors are
 * read from the instance's log.
 */
#include "config_object_doubles.h"
#include "core/config_object_list.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "support/test_instance.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

constexpr TGUID kRemoteCategory = TGUID::Parse("{6B1E0C55-2F4A-4C7D-9E8B-3A5D7F9C1E42}");

class TTestRemoteList : public TConfigObjectList {
    KESTROVA_CLASS(TTestRemoteList)
public:
    using TConfigObjectList::TConfigObjectList;
    // Has to be the category under which the fixture registers its classes, or the list finds no
    // class for a section.
    TGUID ClassItemGUID() const override { return kRemoteCategory; }
};
KESTROVA_CLASS_IMPL(TTestRemoteList)

using TEntries = std::vector<std::string>;

class ConfigObjectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        factory = std::make_unique<TFactory>(*instance);
        // The instance gets a bare pointer while the fixture owns the factory, so TearDown takes
        // it back before the factory ends.
        instance->SetFactory(factory.get());
        factory->RegisterClass(kRemoteCategory, GetFactoryClass(TTestRemote::Class()), 0);
    }
    // The list goes first because its items refer to the instance; otherwise the wait for the sole
    // reference could not succeed.
    void TearDown() override {
        list.Reset();
        instance->SetFactory(nullptr);
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        RunTool("crudini --set " + ShellQuote(folder.File("remote.ini")) + " " + section + " " +
                key + " " + ShellQuote(value));
    }
    // crudini ends its output with a line break, hence the "\n" in the expected values. A missing
    // key or section makes the tool fail and is turned into a marker no test stores.
    std::string Get(const std::string& section, const std::string& key) {
        auto result = RunTool("crudini --get " + ShellQuote(folder.File("remote.ini")) + " " +
                              section + " " + key + " 2>/dev/null");
        return result.exitCode == 0 ? result.output : "<missing>";
    }
    void Load() {
        instance->SetConfig(
            TIniFileConfiguration::Create(folder.Path())); // sees what crudini wrote
        list = New<TTestRemoteList>(TInstanceRef(instance.get()));
        list->LoadConfig("remote", "Remote%d");
    }
    TRef<TTestRemote> Remote(int32_t index) {
        return Supports<TTestRemote>(list->GetConfigObject(index));
    }
    TRef<TTestRemote> NewRemote(const std::string& name, bool failActivate = false) {
        auto remote = New<TTestRemote>(TInstanceRef(instance.get()));
        remote->SetName(name);
        remote->SetJournal(journal);
        remote->SetFailActivate(failActivate);
        return remote;
    }
    std::vector<std::string> LogMessages() {
        std::vector<std::string> messages;
        for (const auto& entry : instance->Logger().Entries())
            messages.push_back(entry.message);
        return messages;
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TTestRemoteList> list;
    std::shared_ptr<TJournal> journal = std::make_shared<TJournal>();
};

TEST_F(ConfigObjectListTest, LoadingStopsAtTheFirstMissingSection) {
    KESTROVA_REQUIRE_TOOL("crudini");
    Set("Remote0", "Name", "untyped");
    Set("Remote1", "Type", "TestRemote");
    Set("Remote1", "Name", "second");
    Set("Remote1", "Enabled", "off");
    // Section 2 is missing, so loading ends there and this one is not reached.
    Set("Remote3", "Type", "TestRemote");
    Load();
    ASSERT_EQ(list->GetCount(), 2) << "one candidate class loads a section without Type";
    EXPECT_EQ(Remote(0)->Name(), "untyped");
    EXPECT_EQ(Remote(1)->Name(), "second");
    EXPECT_FALSE(Remote(1)->GetEnabled());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(ConfigObjectListTest, SectionsThatCannotBeCreatedAreLoggedAndSkipped) {
    KESTROVA_REQUIRE_TOOL("crudini");
    // With two classes in the category, a section without Type no longer has a single candidate.
    factory->RegisterClass(kRemoteCategory, GetFactoryClass(TOtherTestRemote::Class()), 0);
    Set("Remote0", "Name", "untyped");
    Set("Remote1", "Type", "Nope");
    Set("Remote2", "Type", "OtherRemote");
    Set("Remote2", "Name", "other");
    Load();
    // A section that exists but cannot be created does not end the loading: 0 and 1 fail, and
    // Remote2 becomes item 0.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_TRUE(Supports<TOtherTestRemote>(Remote(0)));
    EXPECT_EQ(LogMessages(), (TEntries{"Error creating object Remote0: Type is not specified.",
                                       "Error creating object Remote1: Unknown class: Nope"}));
    for (const auto& entry : instance->Logger().Entries())
        EXPECT_EQ(entry.category, lcError);
}

TEST_F(ConfigObjectListTest, SavingRewritesTheItemsAndCutsTheListAfterThem) {
    KESTROVA_REQUIRE_TOOL("crudini");
    for (int i = 0; i < 4; ++i) {
        Set("Remote" + std::to_string(i), "Type", "TestRemote");
        Set("Remote" + std::to_string(i), "Stale", "old " + std::to_string(i));
    }
    Load();
    // Swaps the loaded list for an empty one; the four old sections stay in the configuration for
    // the save to deal with.
    list = New<TTestRemoteList>(TInstanceRef(instance.get()));
    list->Add(NewRemote("one"));
    auto second = NewRemote("two");
    second->SetEnabled(false);
    list->Add(second);
    list->SaveConfig("remote", "Remote%d");
    // crudini reads the file itself, so the changes have to be on disk first.
    instance->GetConfig()->Flush();

    EXPECT_EQ(Get("Remote0", "Type"), "TestRemote\n");
    EXPECT_EQ(Get("Remote0", "Enabled"), "on\n");
    EXPECT_EQ(Get("Remote0", "Stale"), "<missing>")
        << "the section is erased before the item writes";
    EXPECT_EQ(Get("Remote1", "Name"), "two\n");
    EXPECT_EQ(Get("Remote1", "Enabled"), "off\n");
    // Two items fill sections 0 and 1. Removing section 2 is enough to end the next load there,
    // even though section 3 is still in the file.
    EXPECT_EQ(Get("Remote2", "Type"), "<missing>");
    EXPECT_EQ(Get("Remote3", "Stale"), "old 3\n") << "sections after the cut stay";

    Load();
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(ConfigObjectListTest, SwitchingTheListSwitchesItsItems) {
    list = New<TTestRemoteList>(TInstanceRef(instance.get()));
    list->Add(NewRemote("a"));
    list->Add(NewRemote("broken", true));
    auto disabled = NewRemote("off");
    disabled->SetEnabled(false);
    list->Add(disabled);
    list->Add(NewRemote("b"));
    EXPECT_TRUE(journal->Entries().empty());

    list->SetActive(true);
    // Items start in list order. The failure of "broken" does not keep "b" from starting, and the
    // disabled item is passed over.
    EXPECT_EQ(journal->Entries(), (TEntries{"activate a", "activate broken", "activate b"}));
    EXPECT_EQ(LogMessages(), TEntries{"Error (de-)activating object \"broken\": boom"});
    EXPECT_FALSE(Remote(1)->GetActive());
    // Active and Enabled are separate: the list has set Active on this item too, but it has not
    // started, as the journal shows.
    EXPECT_TRUE(Remote(2)->GetActive()) << "wanted running, but switched off by the user";

    journal->Clear();
    // An item added to a list that is already active is started right away.
    list->Add(NewRemote("late"));
    EXPECT_EQ(journal->Entries(), TEntries{"activate late"});

    journal->Clear();
    list->SetActive(false);
    // "broken" and "off" are absent, since neither was running and so there is nothing to stop.
    EXPECT_EQ(journal->Entries(), (TEntries{"deactivate a", "deactivate b", "deactivate late"}));
    EXPECT_EQ(LogMessages().size(), 1u);
}

} // namespace
} // namespace kestrova::test
