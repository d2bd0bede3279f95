/*
 * Gives each window test a fresh program instance on a temporary root and a journal of start
 * events. SetUp registers the modules, makes the config folder and initializes the instance, in
 * that order; TearDown finalizes it and drops the reference. A test that calls AddStartNotes puts
 * one object into each of three lists of the instance, and all three write into the fixture's
 * journal, so that the order of their entries tells the order in which they were switched on.
 */
#pragma once
// The shell's window tests' world: the program's own instance on a temporary root, with the core
// modules and the multi-instance module, and objects of the log interface, remote and database
// lists that write into one shared journal when they are started.

#include "core/config_object.h"
#include "core/contracts/database.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/remote_controller.h"
#include "core/core_registration.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "gui_test_support.h"
#include "support/database_stub.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

// Entries hands out a copy taken under the lock, so a test can go through it while other threads
// still add.
class TShellJournal {
public:
    void Add(const std::string& entry) {
        std::lock_guard guard(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() {
        std::lock_guard guard(m_lock);
        return m_entries;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// Notes "<name> started" the first time it is switched on.
class TShellStartNote : public TConfigObject {
public:
    TShellStartNote(const TInstanceRef& instance, std::shared_ptr<TShellJournal> journal,
                    std::string name)
        : TConfigObject(instance), m_journal(std::move(journal)), m_name(std::move(name)) {}
    void SetActive(bool iValue) override {
        // The entry is written before the base class acts, so the journal keeps the order in which
        // the calls arrive. Each call with true adds a line; switching off adds none.
        if (iValue)
            m_journal->Add(m_name + " started");
        TConfigObject::SetActive(iValue);
    }

protected:
    // Shared ownership keeps the journal alive for as long as an object may still write into it.
    std::shared_ptr<TShellJournal> m_journal;
    std::string m_name;
};

class TShellTestLogInterface final : public TShellStartNote, public virtual ILogInterface {
public:
    using TShellStartNote::TShellStartNote;
    void StartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) override {}
    void StopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) override {}
};

class TShellTestRemote final : public TShellStartNote, public virtual IRemote {
public:
    using TShellStartNote::TShellStartNote;
};

class TShellTestDatabase final : public TShellStartNote, public TDatabaseStubOps {
public:
    using TShellStartNote::TShellStartNote;
    // Goes past TShellStartNote straight to the base class, so a database leaves no "started"
    // entry. Its trace is the "database connected" that SetActiveSync writes.
    void SetActive(bool iValue) override { TConfigObject::SetActive(iValue); }
    void SetActiveSync() override { m_journal->Add(m_name + " connected"); }
    std::string GetUniqueID() override { return "shelltest"; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }
};

class ShellInstanceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is filled before Create receives it, and root/config exists before the
        // instance initializes.
        RegisterCoreModules(catalogue);
        std::filesystem::create_directories(folder.File("root/config"));
        instance = TInstanceData::Create<TKestrovaInstance>(folder.File("root/"), "playout",
                                                            catalogue);
        instance->Initialize();
        // Options can be changed only on an existing instance, hence after Initialize; a test that
        // wants the splash screen makes it itself.
        SetOption(goSplashScreen, false);
    }
    void TearDown() override {
        instance->Finalize();
        instance.Reset();
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    void SetOption(TGlobalOption option, bool on) {
        // Reads the whole set, changes one member and writes the set back, so the other options
        // keep their values.
        TGlobalOptions options = instance->GetOptions();
        if (on)
            options.Include(option);
        else
            options.Exclude(option);
        instance->SetOptions(options);
    }
    // One started object in each of the log interface, remote and database lists.
    void AddStartNotes() {
        auto log = New<TShellTestLogInterface>(Inst(), journal, "log interface");
        instance->GetLogger()->GetLogInterfaces()->Add(TRef<IInterface>(log.get()));
        auto remote = New<TShellTestRemote>(Inst(), journal, "remote");
        instance->GetRemoteController()->Add(TRef<IInterface>(remote.get()));
        auto database = New<TShellTestDatabase>(Inst(), journal, "database");
        database->SetEnabled(true);
        instance->GetDatabases()->Add(TRef<IInterface>(database.get()));
    }

    // Declared first and so destroyed last: the folder outlasts the catalogue, the instance and
    // the journal.
    TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    std::shared_ptr<TShellJournal> journal = std::make_shared<TShellJournal>();
};

} // namespace kestrova::test
