#pragma once
// TInstanceData: the running application instance. Every domain object is bound to it and
// reaches through it the configuration, the factory, the dispatcher, the logger, the module,
// database and device lists, the remote controller, the file manager, the recycle bin, the
// regions, the engine, the run-time data and the on-air state. It builds all of these in a fixed
// order, answers the instance commands ("ON AIR", "OFF AIR", "ON/OFF AIR", "SYSTEMLOG ...") and
// runs asynchronous work in its own message thread.
//
// Abstract: the product class supplies the configuration, the product name and the modules.
// C++ calls no override from a constructor, so an instance is made in two phases that a product
// class cannot skip: Create<T>() constructs T (whose constructor needs a key only Create makes),
// then runs the construction steps with every override in place.

#include "core/contracts/audio_device_config.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/database.h"
#include "core/contracts/engine.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/module.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/contracts/remote_controller.h"
#include "core/factory.h"
#include "core/instance_settings.h"
#include "core/mutex.h"
#include "core/observable.h"
#include "core/observe_adapter.h"
#include "core/ref_counted.h"
#include "core/string_list_ex.h"

#include <memory>
#include <mutex>
#include <string>

namespace kestrova {

class TDefaultMessageQueue;
class TThreadMessageQueue;

class TInstanceData : public TRefCounted,
                      public virtual IInstanceData,
                      public virtual IEngineInfo,
                      public virtual IObservable {
protected:
    class TConstructionKey {
        friend class TInstanceData;
        TConstructionKey() = default;
    };

public:
    // Constructs T with the key and args, then runs the construction steps. Any exception ends
    // construction and passes to the caller; what was built so far is torn down again.
    template <class T, class... Args>
    static TRef<T> Create(const std::string& rootFolder, Args&&... args) {
        TRef<T> instance(new T(TConstructionKey(), std::forward<Args>(args)...));
        instance->Construct(rootFolder);
        return instance;
    }

    // IInstanceData
    std::string GetProductName() override { return "unknown product"; }
    void GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease, int32_t& oBuild,
                           std::string& oBetaname) override;
    std::string GetName() override;
    void SetName(S iValue) override;
    std::string GetDescription() override;
    void SetDescription(S iValue) override;
    std::string GetRootFolder() override;
    TRef<IConfiguration> GetConfig() override;
    IFactory* GetFactory() override;
    std::string GetKMDFolder() override;
    TGlobalOptions GetOptions() override;
    void SetOptions(TGlobalOptions iValue) override;
    TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem iItem) override;
    TRef<IStrings> GetSupportedFileExtensions() override;
    TRef<ISerialPortManager> GetSerialPortManager() override;
    TRef<IClientList> GetClients() override;
    TRef<IModuleList> GetModules() override;
    TRef<IRemoteController> GetRemoteController() override;
    TRef<IDatabaseList> GetDatabases() override;
    TRef<IFileManager> GetFileManager() override;
    TRef<IStrings> GetRegions() override;
    TKestrovaFeatures GetFeatures() override;
    TRef<IRecycleBinPlaylist> GetRecycleBin() override;
    std::string GetRuntimeData(S iKey) override;
    void SetRuntimeData(S iKey, S iValue) override;
    TDateTime GetTimeCorrection() override;
    void SetTimeCorrection(TDateTime iValue) override;
    TDateTime FakeNow() override;
    TRef<IEngine> GetEngine() override;
    TRef<IEngineInfo> GetEngineInfo() override;
    TRef<IStrings> GetCommandList() override;
    TRef<IPlaybackDeviceList> GetPlaybackDevices() override;
    TRef<IAudioDeviceConfig> GetDeviceConfig() override;
    TRef<IRecordDeviceList> GetRecordDevices() override;
    TRef<ILogger> GetLogger() override;
    IMessageDispatcher* GetMessageDispatcher() override;
    bool GetOnAir() override;
    void SetOnAir(bool iValue) override;
    void AddModule(const TRef<IModule>& iModule) override;
    void Initialize() override;
    void Finalize() override;
    void Startup(TRunMode iRunMode) override;
    void Shutdown() override;
    bool GetPlayoutMode() override;
    void SetPlayoutMode(bool iValue) override;
    TTimeValue GetDefaultFadeDuration() override;
    void SetDefaultFadeDuration(TTimeValue iValue) override;
    TTimeValue GetEndMonDuration() override;
    void SetEndMonDuration(TTimeValue iValue) override;
    int32_t IncPFLCount() override;
    int32_t DecPFLCount() override;
    void ExecuteAsync(const TRef<IRunnable>& iCode) override;

    // IEngineInfo of the configuration, for the time no engine runs.
    int32_t GetPlaybackControlCount() override;
    int32_t GetPlayerCount(int32_t iIndex) override;
    int32_t GetCartPlayerCount() override;
    void SetCartPlayerCount(int32_t) override {}

    // IObservable, kept by the observe adapter: observers of the instance hear its messages.
    void AddObserver(TMessageHandle iHandle) override;
    void RemoveObserver(TMessageHandle iHandle) override;
    TObjectID GetObjectID() override { return 0; }

    // The file import settings of section "Options" (the factory keeps the ones that drive
    // the import).
    TFileImportOptions GetFileImportOptions();

protected:
    explicit TInstanceData(TConstructionKey) {}
    ~TInstanceData() override;

    // Creates the instance's default queue, delivered in "DispatchThread" to HandleMessage.
    virtual void CreateMessageQueue();
    // "DispatchThread": the instance commands arriving as "EXECUTE" from the remote controller.
    virtual void HandleMessage(const TMessageRef& iMessage);
    // The instance's message thread: "EXECUTE_ASYNC" runs its IRunnable.
    virtual void HandleAsyncMessage(const TMessageRef& iMessage);
    // The product's configuration; the root folder is known by then.
    virtual TRef<IConfiguration> CreateConfig() = 0;
    // The product's modules, each through AddModule.
    virtual void RegisterModules() {}

    TInstanceRef Self() { return TInstanceRef(this); }

private:
    // A copy of a field taken under the read lock; a field changed under the write lock.
    template <class T> T Locked(const T& field) {
        TReadLock lock(m_mutex);
        return field;
    }
    template <class T> void SetLocked(T& field, T value) {
        TWriteLock lock(m_mutex);
        field = std::move(value);
    }

private:
    void Construct(const std::string& rootFolder);
    void ReadSettings();
    // Every instance message carries the sender ID 0 and goes out through the observe adapter.
    void Post(const std::string& messageType, TVariantArray data = {});
    // Runs a standard action list with the instance's lock released.
    void RunStandardActionList(TStandardActionList list);
    // Frees both queues; their deliveries have ended when it returns.
    void FreeQueues();
    void FinalizeModules();
    void ReleaseParts();

    std::unique_ptr<TDefaultMessageQueue> m_queue;
    std::unique_ptr<TThreadMessageQueue> m_asyncQueue;
    TRef<IMutex> m_mutex{new TMutex()};
    std::string m_instanceName;
    std::string m_description;
    std::string m_rootFolder;
    std::unique_ptr<TFactory> m_factory;
    TRef<IConfiguration> m_config;
    TStringListEx m_supportedFileExtensions;
    TGlobalOptions m_globalOptions;
    TFileImportOptions m_fileImportOptions;
    std::string m_kmdFolder;
    TTimeValue m_defaultFadeDuration = 0;
    TTimeValue m_endMonDuration = 0;
    bool m_onAir = false;
    TRef<IClientList> m_clients;
    TRef<IModuleList> m_modules;
    TRef<IRemoteController> m_remoteController;
    TRef<IDatabaseList> m_databases;
    TRef<IFileManager> m_fileManager;
    TStringListEx m_regions;
    TKestrovaFeatures m_features;
    TDateTime m_timeCorrection;
    TRef<IRecycleBinPlaylist> m_recycleBin;
    TRef<IAudioDeviceConfig> m_deviceConfig;
    TRef<ILogger> m_logger;
    std::unique_ptr<TMessageDispatcher> m_dispatcher;
    TRef<ISerialPortManager> m_serialPortManager;
    TRef<IPlaybackDeviceList> m_playbackDevices;
    TRef<IRecordDeviceList> m_recordDevices;
    TRef<IObserveAdapter> m_observeAdapter;
    bool m_playoutMode = false;
    TStringListEx m_runtimeData;
    int32_t m_pflCount = 0;
    // Held from a state change until its action list has run, so the lists of on-air and PFL
    // transitions run in the order of the transitions while the instance's lock is free.
    std::recursive_mutex m_transitionLock;
};

} // namespace kestrova
