#pragma once
// IInstanceData: how every domain object reaches the rest of the system through the
// application instance it was created with. Any operation may be called from any thread.

#include "core/contracts/client_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/engine.h"
#include "core/contracts/file_manager.h"
#include "core/contracts/logger.h"
#include "core/contracts/module_list.h"
#include "core/contracts/pending_interfaces.h"
#include "core/contracts/runnable.h"
#include "core/contracts/serial_port_manager.h"
#include "core/contracts/strings.h"
#include "core/date_time.h"
#include "core/instance_enums.h"
#include "core/interface.h"
#include "core/message_dispatcher.h"

#include <string>

namespace kestrova {

class IFactory; // core/contracts/factory.h
class IPlaylistItem; // core/contracts/playlist_item.h

struct TProductVersion {
    int32_t Major = 0, Minor = 0, Release = 0, Build = 0;
};

class IInstanceData : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{B53DF081-12FE-4446-821F-C72D15725906}");
    using S = const std::string&;

    virtual std::string GetProductName() = 0;
    // The four numbers of the program's version; oBetaname is cleared.
    virtual void GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease,
                                   int32_t& oBuild, std::string& oBetaname) = 0;
    virtual std::string GetName() = 0;
    virtual void SetName(S iValue) = 0; // a change posts "INSTANCE_CHANGE"
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(S iValue) = 0; // a change posts "INSTANCE_CHANGE"
    virtual std::string GetRootFolder() = 0;
    virtual TRef<IConfiguration> GetConfig() = 0;
    virtual IFactory* GetFactory() = 0; // owned by the instance, not reference counted
    virtual std::string GetKMDFolder() = 0;
    virtual TGlobalOptions GetOptions() = 0;
    virtual void SetOptions(TGlobalOptions iValue) = 0;
    virtual TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem iItem) = 0;
    virtual TRef<IStrings> GetSupportedFileExtensions() = 0;
    virtual TRef<ISerialPortManager> GetSerialPortManager() = 0;
    virtual TRef<IClientList> GetClients() = 0;
    virtual TRef<IModuleList> GetModules() = 0;
    virtual TRef<IRemoteController> GetRemoteController() = 0;
    virtual TRef<IDatabaseList> GetDatabases() = 0;
    virtual TRef<IFileManager> GetFileManager() = 0;
    virtual TRef<IStrings> GetRegions() = 0;
    virtual TKestrovaFeatures GetFeatures() = 0;
    virtual TRef<IRecycleBinPlaylist> GetRecycleBin() = 0;
    virtual std::string GetRuntimeData(S iKey) = 0;
    // When the value differs: stores it and posts "RUNTIMEDATA_CHANGE" (iKey, iValue).
    virtual void SetRuntimeData(S iKey, S iValue) = 0;
    virtual TDateTime GetTimeCorrection() = 0;
    virtual void SetTimeCorrection(TDateTime iValue) = 0;
    virtual TDateTime FakeNow() = 0; // local time plus the time correction
    virtual TRef<IEngine> GetEngine() = 0;
    virtual TRef<IEngineInfo> GetEngineInfo() = 0;
    virtual TRef<IStrings> GetCommandList() = 0;
    virtual TRef<IPlaybackDeviceList> GetPlaybackDevices() = 0;
    virtual TRef<IAudioDeviceConfig> GetDeviceConfig() = 0;
    virtual TRef<IRecordDeviceList> GetRecordDevices() = 0;
    virtual TRef<ILogger> GetLogger() = 0;
    virtual IMessageDispatcher* GetMessageDispatcher() = 0; // owned by the instance
    virtual bool GetOnAir() = 0;
    virtual void SetOnAir(bool iValue) = 0;
    virtual void AddModule(const TRef<IModule>& iModule) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void Startup(TRunMode iRunMode) = 0;  // posts "INSTANCE_STARTUP"
    virtual void Shutdown() = 0;                  // posts "INSTANCE_SHUTDOWN"
    virtual bool GetPlayoutMode() = 0;
    virtual void SetPlayoutMode(bool iValue) = 0;
    virtual TTimeValue GetDefaultFadeDuration() = 0;
    virtual void SetDefaultFadeDuration(TTimeValue iValue) = 0;
    virtual TTimeValue GetEndMonDuration() = 0;
    virtual void SetEndMonDuration(TTimeValue iValue) = 0;
    virtual int32_t IncPFLCount() = 0; // the first posts "INSTANCE_PFLON"
    virtual int32_t DecPFLCount() = 0; // the last posts "INSTANCE_PFLOFF"
    // Posts "EXECUTE_ASYNC" with iCode to the instance's asynchronous queue.
    virtual void ExecuteAsync(const TRef<IRunnable>& iCode) = 0;
};

using TInstanceRef = TRef<IInstanceData>;

} // namespace kestrova
