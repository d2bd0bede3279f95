#pragma once
// Doubles of the instance tests: a product instance over a temporary root folder whose modules a
// test chooses, modules, a remote, a log interface and a database that note what happens to them
// in one journal, and an engine client answering counts the test sets.

#include "config_object_doubles.h"
#include "core/config_object.h"
#include "core/contracts/database.h"
#include "core/contracts/engine.h"
#include "core/contracts/playback_control.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/remote_controller.h"
#include "core/instance_data.h"
#include "core/module.h"
#include "support/database_stub.h"
#include "support/stub_engine.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrova::test {

// One journal for every double of a test, so the order across kinds shows.
std::shared_ptr<TJournal> InstanceJournal();

using TModuleMaker = std::function<TRef<IModule>(const TInstanceRef&)>;

class TTestInstanceData final : public TInstanceData {
public:
    TTestInstanceData(TConstructionKey key, std::vector<TModuleMaker> modules)
        : TInstanceData(key), m_moduleMakers(std::move(modules)) {}
    std::string GetProductName() override { return "Kestrova"; }

protected:
    TRef<IConfiguration> CreateConfig() override;
    void RegisterModules() override;

private:
    std::vector<TModuleMaker> m_moduleMakers;
};

// Notes "initialize <ID>" and "finalize <ID>"; its command words are set by the test.
class TTestModuleBase : public TBaseModule {
public:
    TTestModuleBase(const TInstanceRef& iInstance, std::vector<std::string> words = {})
        : TBaseModule(iInstance), m_words(std::move(words)) {}
    TRef<IStrings> GetCommandList() override;
    void Initialize() override;
    void Finalize() override;

private:
    std::vector<std::string> m_words;
};

class TAlphaTestModule final : public TTestModuleBase {
    KESTROVA_CLASS(TAlphaTestModule)
public:
    using TTestModuleBase::TTestModuleBase;
};

class TBetaTestModule final : public TTestModuleBase {
    KESTROVA_CLASS(TBetaTestModule)
public:
    using TTestModuleBase::TTestModuleBase;
};

// A module whose loading fails.
class TFailingTestModule final : public TTestModuleBase {
    KESTROVA_CLASS(TFailingTestModule)
public:
    using TTestModuleBase::TTestModuleBase;
    void Initialize() override;
};

// Notes "<verb> <kind>" when activated, deactivated and freed.
class TJournalledConfigObject : public TConfigObject {
public:
    using TConfigObject::TConfigObject;

protected:
    virtual std::string Kind() const = 0;
    void Activate() override { InstanceJournal()->Add("activate " + Kind()); }
    void Deactivate() override { InstanceJournal()->Add("deactivate " + Kind()); }
    void BeforeDestruction() override;
};

class TFakeRemote final : public TJournalledConfigObject, public virtual IRemote {
    KESTROVA_CLASS(TFakeRemote)
public:
    using TJournalledConfigObject::TJournalledConfigObject;
    static std::string GetClassID() { return "FakeRemote"; }
    // What a remote does with its input: posts it as "REMOTE_COMMAND".
    void Send(const std::string& text);

protected:
    std::string Kind() const override { return "remote"; }
};

class TFakeLogInterface final : public TJournalledConfigObject, public virtual ILogInterface {
    KESTROVA_CLASS(TFakeLogInterface)
public:
    using TJournalledConfigObject::TJournalledConfigObject;
    static std::string GetClassID() { return "FakeLog"; }
    void StartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) override {}
    void StopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) override {}

protected:
    std::string Kind() const override { return "log interface"; }
};

class TFakeDatabase final : public TJournalledConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TFakeDatabase)
public:
    using TJournalledConfigObject::TJournalledConfigObject;
    static std::string GetClassID() { return "FakeDatabase"; }
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return "fake"; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }

protected:
    std::string Kind() const override { return "database"; }
};

// A running engine as the playout registers it among the instance's clients.
class TFakeEngine final : public TStubEngine, public IEngineInfo {
public:
    explicit TFakeEngine(int32_t playlists) : m_playlists(playlists) {}
    int32_t GetPlaybackControlCount() override { return m_playlists; }
    TRef<IPlaybackControl> GetPlaybackControl(int32_t) override { return nullptr; }
    int32_t GetPlayerCount(int32_t) override { return 1; }
    int32_t GetCartPlayerCount() override { return 0; }
    void SetCartPlayerCount(int32_t) override {}

private:
    int32_t m_playlists;
};

} // namespace kestrova::test
