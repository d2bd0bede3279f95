/*
 * Tests the life of a single configured object: it runs only while both its Enabled and its Active
 * switch are on. Changes of either switch, of a restart-critical setting, or the object's end lead
 * to starts and stops, which the tests read from the journal in the order they happened. Failures
 * are read from the instance's log, and one test takes the settings through a file and back.
 */
#include "config_object_doubles.h"
#include "core/ini_file_configuration.h"
#include "support/test_instance.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

using TEntries = std::vector<std::string>;

class ConfigObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    }
    // The tests keep their objects in locals, which are gone by now; a reference that remains
    // means an object was leaked.
    void TearDown() override { EXPECT_TRUE(instance->WaitUntilSoleReference()); }
    TRef<TTestRemote> NewRemote(const std::string& name) {
        auto remote = New<TTestRemote>(TInstanceRef(instance.get()));
        remote->SetJournal(journal);
        remote->SetName(name);
        return remote;
    }
    std::vector<TRecordedLogEntry> Log() { return instance->Logger().Entries(); }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::shared_ptr<TJournal> journal = std::make_shared<TJournal>();
};

TEST_F(ConfigObjectTest, WorksOnlyWhileEnabledAndActive) {
    auto remote = NewRemote("r");
    EXPECT_TRUE(remote->GetEnabled());
    EXPECT_FALSE(remote->GetActive());

    remote->SetEnabled(false);
    remote->SetActive(true);
    EXPECT_EQ(journal->Entries(), TEntries{}) << "a disabled object does not start";
    // The earlier SetActive was remembered while the object was disabled, so enabling it is enough
    // to start it.
    remote->SetEnabled(true);
    remote->SetActive(true); // unchanged: nothing happens
    EXPECT_EQ(journal->Entries(), TEntries{"activate r"});
    remote->SetEnabled(false);
    EXPECT_EQ(journal->Entries(), (TEntries{"activate r", "deactivate r"}));
    remote->SetActive(false); // Enabled is off already: nothing to stop
    EXPECT_EQ(journal->Entries().size(), 2u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ConfigObjectTest, AStartFailureIsLoggedOnceAndLeavesTheSwitchOff) {
    auto remote = NewRemote("Studio desk");
    remote->SetFailActivate(true);
    // Taken after the failure is set up and right before the switch, so the comparison covers
    // nothing but SetActive.
    int32_t stateBefore = remote->GetUpdateState();

    remote->SetActive(true);

    EXPECT_FALSE(remote->GetActive());
    EXPECT_EQ(remote->GetUpdateState(), stateBefore) << "a failed switch marks no change";
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].category, lcError);
    EXPECT_EQ(log[0].message, "Error (de-)activating object \"Studio desk\": boom");

    remote->SetFailActivate(false);
    // The failed attempt left the switch off, so this counts as a change and tries again instead
    // of being ignored as a repetition.
    remote->SetActive(true);
    EXPECT_TRUE(remote->GetActive());
    EXPECT_NE(remote->GetUpdateState(), stateBefore);
}

TEST_F(ConfigObjectTest, ARestartCriticalChangeRestartsOnceAtTheEndOfTheBracket) {
    auto remote = NewRemote("r");
    remote->SetActive(true);
    journal->Clear();

    // Changes are collected until EndUpdate: two new ports inside the bracket lead to one stop and
    // one start, not two of each.
    remote->BeginUpdate();
    remote->SetPort(1000);
    remote->SetPort(2000);
    EXPECT_EQ(journal->Entries(), TEntries{}) << "nothing restarts inside the bracket";
    remote->EndUpdate();
    EXPECT_EQ(journal->Entries(), (TEntries{"deactivate r", "activate r"}));

    journal->Clear();
    remote->SetName("s"); // a general change does not restart
    EXPECT_EQ(journal->Entries(), TEntries{});

    remote->SetEnabled(false);
    // Drops the entry for the stop that SetEnabled(false) has just caused.
    journal->Clear();
    remote->SetPort(3000); // a stopped object has nothing to restart
    EXPECT_EQ(journal->Entries(), TEntries{});
}

TEST_F(ConfigObjectTest, DestroyingARunningObjectStopsIt) {
    auto running = NewRemote("running");
    auto idle = NewRemote("idle");
    running->SetActive(true);
    journal->Clear();
    // Drops the last reference. The stop has to happen before the derived part is destroyed,
    // because a base destructor no longer reaches the derived Deactivate. The journal is shared
    // and can be read afterwards.
    running.Reset();
    idle.Reset();
    EXPECT_EQ(journal->Entries(), TEntries{"deactivate running"});
}

TEST_F(ConfigObjectTest, EnabledIsStoredAsAnOnOffKey) {
    auto remote = NewRemote("r");
    remote->SetEnabled(false);
    remote->SaveConfig("remote", "Remote0");
    instance->GetConfig()->Flush();
    EXPECT_NE(ReadBytes(folder.File("remote.ini")).find("Enabled=off"), std::string::npos);

    // Created without a name, so the "r" checked below can only come from the file.
    auto loaded = NewRemote("");
    loaded->LoadConfig("remote", "Remote0");
    EXPECT_FALSE(loaded->GetEnabled());
    EXPECT_EQ(loaded->Name(), "r");
    EXPECT_EQ(loaded->GetCaption(), "r");
    EXPECT_EQ(NewRemote("")->GetCaption(), "Test remote") << "the class description without a name";
}

} // namespace
} // namespace kestrova::test
