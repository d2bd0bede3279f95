#pragma once
// The instance double of the tests: a real message dispatcher, a recording logger, and
// slots that a test fills with the parts it needs (configuration, factory, clients ...).
// Operations whose parts a test did not provide answer empty values.

#include "core/contracts/audio_device_config.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/database.h"
#include "core/contracts/file_manager.h"
#include "core/contracts/module.h"
#include "core/contracts/remote_controller.h"
#include "core/contracts/serial_port_manager.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/message_dispatcher.h"
#include "core/ref_counted.h"
#include "support/test_logger.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace kestrova {
class TThreadMessageQueue;
}

namespace kestrova::test {

class TTestInstance final : public TRefCounted, public IInstanceData {
public:
    TTestInstance();
    ~TTestInstance() override;

    // Test wiring.
    TTestLogger& Logger() { return *m_logger; }
    TMessageDispatcher& Dispatcher() { return *m_dispatcher; }
    void SetConfig(TRef<IConfiguration> config) { m_config = std::move(config); }
    void SetFactory(IFactory* factory) { m_factory = factory; }
    void SetRootFolder(std::string folder) { m_rootFolder = std::move(folder); }
    void SetClients(TRef<IClientList> clients) { m_clients = std::move(clients); }
    void SetModules(TRef<IModuleList> modules) { m_modules = std::move(modules); }
    void SetRemoteController(TRef<IRemoteController> value) { m_remoteController = std::move(value); }
    void SetSerialPortManager(TRef<ISerialPortManager> value);
    void SetDatabases(TRef<IDatabaseList> value) { m_databases = std::move(value); }
    void SetRegions(TRef<IStrings> value) { m_regions = std::move(value); }
    void SetPlaybackDevices(TRef<IPlaybackDeviceList> value) { m_playbackDevices = std::move(value); }
    void SetRecordDevices(TRef<IRecordDeviceList> value) { m_recordDevices = std::move(value); }
    void SetDeviceConfig(TRef<IAudioDeviceConfig> value) { m_deviceConfig = std::move(value); }
    void SetKMDFolder(std::string value) { m_kmdFolder = std::move(value); }
    void SetFileManager(TRef<IFileManager> value) { m_fileManager = std::move(value); }
    void SetRecycleBin(TRef<IRecycleBinPlaylist> value) { m_recycleBin = std::move(value); }
    // What GetRepositoryItem answers; none unless set.
    void SetRepositoryItem(TRepositoryItem iItem, TRef<IPlaylistItem> value);
    // Drops every part a test set, so that objects holding the instance end with the test.
    void ReleaseParts();
    // Waits until one reference (the test's) is left: an object freed on a dispatcher thread lets
    // go of the instance last, and the instance owns that thread, so the test must release last.
    bool WaitUntilSoleReference(int timeoutMs = 3000);
    // Stops the clock of FakeNow at value (still plus the time correction); 0 lets it run again.
    void SetFixedNow(TDateTime value);
    // From now on ExecuteAsync queues the code for a thread of the instance's own, "MessageThread
    // TTestInstance", as the program's instance does; until then it runs the code at once in the
    // calling thread. The thread sleeps on the clock, so a manual clock settles only when it idles.
    void UseMessageThread();
    // How often code was handed to ExecuteAsync.
    int32_t ExecuteAsyncCount() const { return m_executeAsyncCount.load(); }
    void SetSupportedFileExtensions(TRef<IStrings> extensions) {
        m_extensions = std::move(extensions);
    }

    std::string GetProductName() override { return "Kestrova"; }
    void GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease, int32_t& oBuild,
                           std::string& oBetaname) override;
    std::string GetName() override;
    void SetName(S iValue) override;
    std::string GetDescription() override;
    void SetDescription(S iValue) override;
    std::string GetRootFolder() override { return m_rootFolder; }
    TRef<IConfiguration> GetConfig() override { return m_config; }
    IFactory* GetFactory() override { return m_factory; }
    std::string GetKMDFolder() override { return m_kmdFolder; }
    TGlobalOptions GetOptions() override;
    void SetOptions(TGlobalOptions iValue) override;
    TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem) override;
    TRef<IStrings> GetSupportedFileExtensions() override { return m_extensions; }
    TRef<ISerialPortManager> GetSerialPortManager() override;
    TRef<IClientList> GetClients() override { return m_clients; }
    TRef<IModuleList> GetModules() override { return m_modules; }
    TRef<IRemoteController> GetRemoteController() override;
    TRef<IDatabaseList> GetDatabases() override;
    TRef<IFileManager> GetFileManager() override { return m_fileManager; }
    TRef<IStrings> GetRegions() override;
    TKestrovaFeatures GetFeatures() override { return m_features.load(); }
    // What GetFeatures answers; none unless set.
    void SetFeatures(TKestrovaFeatures value) { m_features = value; }
    TRef<IRecycleBinPlaylist> GetRecycleBin() override { return m_recycleBin; }
    std::string GetRuntimeData(S iKey) override;
    void SetRuntimeData(S iKey, S iValue) override;
    TDateTime GetTimeCorrection() override;
    void SetTimeCorrection(TDateTime iValue) override;
    TDateTime FakeNow() override;
    // As the instance does: the first client that is an engine.
    TRef<IEngine> GetEngine() override;
    TRef<IEngineInfo> GetEngineInfo() override { return nullptr; }
    TRef<IStrings> GetCommandList() override { return m_commandList; }
    // What GetCommandList answers; none unless set.
    void SetCommandList(TRef<IStrings> value) { m_commandList = std::move(value); }
    TRef<IPlaybackDeviceList> GetPlaybackDevices() override;
    TRef<IAudioDeviceConfig> GetDeviceConfig() override;
    TRef<IRecordDeviceList> GetRecordDevices() override;
    TRef<ILogger> GetLogger() override { return TRef<ILogger>(m_logger.get()); }
    IMessageDispatcher* GetMessageDispatcher() override { return m_dispatcher.get(); }
    bool GetOnAir() override;
    void SetOnAir(bool iValue) override;
    // As the instance does: lists the module (when a module list is set) and initializes it.
    void AddModule(const TRef<IModule>& iModule) override;
    void Initialize() override {}
    void Finalize() override {}
    void Startup(TRunMode) override {}
    void Shutdown() override {}
    bool GetPlayoutMode() override;
    void SetPlayoutMode(bool iValue) override;
    TTimeValue GetDefaultFadeDuration() override;
    void SetDefaultFadeDuration(TTimeValue iValue) override;
    TTimeValue GetEndMonDuration() override;
    void SetEndMonDuration(TTimeValue iValue) override;
    int32_t IncPFLCount() override;
    int32_t DecPFLCount() override;
    void ExecuteAsync(const TRef<IRunnable>& iCode) override;

private:
    std::unique_ptr<TMessageDispatcher> m_dispatcher;
    TRef<TTestLogger> m_logger;
    TRef<IRecycleBinPlaylist> m_recycleBin;
    TRef<IConfiguration> m_config;
    IFactory* m_factory = nullptr;
    TRef<IClientList> m_clients;
    TRef<IModuleList> m_modules;
    std::atomic<TKestrovaFeatures> m_features{TKestrovaFeatures{}};
    TRef<IStrings> m_extensions;
    TRef<IRemoteController> m_remoteController;
    TRef<ISerialPortManager> m_serialPortManager;
    std::string m_kmdFolder;
    TRef<IFileManager> m_fileManager;
    TRef<IDatabaseList> m_databases;
    TRef<IStrings> m_regions;
    TRef<IStrings> m_commandList;
    std::map<TRepositoryItem, TRef<IPlaylistItem>> m_repositoryItems;
    TRef<IPlaybackDeviceList> m_playbackDevices;
    TRef<IRecordDeviceList> m_recordDevices;
    TRef<IAudioDeviceConfig> m_deviceConfig;
    std::mutex m_lock;
    std::string m_rootFolder;
    std::string m_name = "Test";
    std::string m_description;
    TGlobalOptions m_options;
    std::map<std::string, std::string> m_runtimeData;
    TDateTime m_timeCorrection;
    TDateTime m_fixedNow;
    bool m_onAir = false;
    bool m_playoutMode = false;
    TTimeValue m_defaultFadeDuration = 5.0;
    TTimeValue m_endMonDuration = 10.0;
    int32_t m_pflCount = 0;
    std::atomic<int32_t> m_executeAsyncCount{0};
    TThreadMessageQueue* m_asyncQueue = nullptr; // under m_lock; set by UseMessageThread
};

// A new test instance held by its first reference.
TRef<TTestInstance> NewTestInstance();

} // namespace kestrova::test
