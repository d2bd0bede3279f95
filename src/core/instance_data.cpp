/*
 * Builds, serves and takes apart the central object that owns the settings, message dispatcher,
 * queues, logger, databases, modules and device lists. Construct creates the parts in order of
 * need, Initialize then loads the remotes, the log and the databases, and Finalize switches
 * everything off before releasing it. Commands come in as EXECUTE messages on one queue and
 * runnables as EXECUTE_ASYNC on another, while changes go out to observers through Post. One
 * read/write lock guards the fields. Action lists and the release of parts run with that lock
 * free, since they may depend on threads that need it.
 */
#include "core/instance_data.h"
#include "core/rest/playlist_read_rest_plugin.h"

#include "core/clock.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/client_list.h"
#include "core/command_vocabulary.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/module.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/contracts/remote_controller.h"
#include "core/database_list.h"
#include "core/enum_config.h"
#include "core/enum_names.h"
#include "core/factory.h"
#include "core/files/file_manager.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/logger.h"
#include "core/message_queue.h"
#include "core/module.h"
#include "core/module_list.h"
#include "core/observe_adapter.h"
#include "core/paths.h"
#include "core/remote_controller.h"
#include "core/serial/serial_port_manager.h"
#include "core/standard_action_list.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "core/version.h"

#include <cxxabi.h>

#include <cstdlib>
#include <unistd.h>

namespace kestrova {

namespace {

// {goFadeOutEffectiveEnd, goOutroEOFWarning, goStartOnAir, goNoLoggingOffAir, goSplashScreen}
constexpr TGlobalOptions kDefaultGlobalOptions = TGlobalOptions::FromBits(234);
// Every feature but the folder browsers' popup menus.
constexpr TKestrovaFeatures kDefaultFeatures = TKestrovaFeatures::FromBits(1919);
// GetRepositoryItem passes this fixed set; it does not look at m_fileImportOptions for it.
constexpr TFileImportTasks kAllFileImportTasks{fitKMD,   fitTags,    fitNativeTags,    fitDuration,
                                               fitTilde, fitAutoCue, fitDatabaseLookup};

// The class name of the object without its namespaces, for the name of its message thread.
std::string ClassNameOf(const std::type_info& type) {
    int status = 0;
    // The demangled text is allocated with malloc and belongs to the caller, so it is copied into
    // a string before the free below. On failure the pointer is null, the raw type name is used
    // instead, and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Keeps what follows the last separator: in "kestrova::TInstanceData" it is found at 8, and
    // the text from 10 on is "TInstanceData".
    size_t separator = name.rfind("::");
    return separator == std::string::npos ? name : name.substr(separator + 2);
}

std::string HostName() {
    // The buffer starts zeroed and its last byte is never offered to gethostname, so the name is
    // terminated even if it had to be cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

// --- Construction ------------------------------------------------------------------------------

void TInstanceData::Construct(const std::string& rootFolder) {
    // The order is one of need: the settings come first because the dispatcher, the priorities and
    // ReadSettings read them, and the dispatcher comes before the queues. Moving a part up means
    // checking what its constructor asks of the instance.
    try {
        m_rootFolder = IncludeTrailingPathDelimiter(rootFolder);
        m_config = CreateConfig();
        // Bad priority settings are found before there is a logger, so their warnings are
        // collected here and logged as soon as m_logger exists.
        TStartupWarnings warnings;
        m_dispatcher = std::make_unique<TMessageDispatcher>(DispatchThreadPriorityFromSetting(
            m_config->ReadInteger(ccMain, "Options", "DispatchThreadPriority", 2), warnings));
        CreateMessageQueue();
        // A second queue with its own lower-priority thread, so that work given to ExecuteAsync
        // does not hold up the commands handled by m_queue.
        m_asyncQueue = std::make_unique<TThreadMessageQueue>(
            Self(), this, ClassNameOf(typeid(*this)), TThreadPriority::tpLower);
        m_asyncQueue->SetOnMessage([this](const TMessageRef& m) { HandleAsyncMessage(m); });
        m_observeAdapter = New<TObserveAdapter>(Self());
        m_timeCorrection = TDateTime();
        m_serialPortManager = New<TSerialPortManager>(Self());
        ApplyProcessPriorityClass(m_config->ReadInteger(ccMain, "Options", "PriorityClass", 3),
                                  warnings);
        ReadSettings();
        m_onAir = false;
        // Before the first translated text of the instance.
        SetTranslationLanguage(m_config->ReadString(ccGUI, "General", "Locale", ""));
        m_factory = std::make_unique<TFactory>(*this);
        m_supportedFileExtensions.SetSorted(true);
        for (const std::string& extension : ExtraFileExtensions(
                 m_config->ReadString(ccMain, "Options", "ExtraFileExtensions", "")))
            m_supportedFileExtensions.Add(extension);
        m_clients = MakeRef<TClientList>();
        m_modules = MakeRef<TModuleList>();
        m_logger = New<TLogger>(Self());
        for (const std::string& warning : warnings)
            m_logger->SystemLog(lcWarning, warning);
        m_remoteController = New<TRemoteController>(Self());
        m_databases = New<TDatabaseList>(Self());
        m_fileManager = New<TFileManager>(Self());
        m_recycleBin = m_factory->CreateRecycleBinPlaylist();
        // Added ahead of the configured names, so the common region heads the list even when the
        // settings name no region. Its text is translated, which is why the language has to be set
        // earlier.
        m_regions.Add(_("Common"));
        for (const std::string& region : ReadRegionNames(*m_config, ccMain, "Regions"))
            m_regions.Add(region);
        m_playbackDevices = New<TPlaybackDeviceList>(Self());
        m_recordDevices = New<TRecordDeviceList>(Self());
        m_deviceConfig = New<TAudioDeviceConfig>(Self());
        m_features = ReadKestrovaFeatures(*m_config, ccMain, "EnabledFeatures", kDefaultFeatures);
        m_logger->SystemLog(lcInfo, Format(_("%s Version %s is starting..."), GetProductName(),
                                           GetFileVersionText(true, true)));
        RegisterModules();
        // After every module's, so a module's plug-in answers a path before the instance's own.
        RegisterInstanceRESTPlugins(*m_factory);
    } catch (...) {
        // Parts hold the instance; without this the half-built instance would never end.
        try {
            // Finalize tests for parts that were never created, so it can start from any point of
            // failure. An error of its own is dropped, and the throw below passes on the one that
            // stopped the construction.
            Finalize();
        } catch (...) {
        }
        throw;
    }
}

// Fills the fields directly without taking the lock, so it belongs to construction and is no way
// to reload the settings of a running instance. Each value has a default, and a missing
// InstanceName gives the host name.
void TInstanceData::ReadSettings() {
    IConfiguration& config = *m_config;
    m_instanceName = config.ReadString(ccMain, "General", "InstanceName", HostName());
    m_description = config.ReadString(ccMain, "General", "Description", "");
    m_globalOptions = ReadGlobalOptions(config, ccMain, "Options", kDefaultGlobalOptions);
    m_fileImportOptions =
        ReadFileImportOptions(config, ccMain, "Options", kDefaultFileImportOptions);
    m_kmdFolder = config.ReadString(ccMain, "Options", "KMDFolder", "");
    m_defaultFadeDuration =
        FadeDurationFromSetting(config.ReadInteger(ccMain, "Options", "FadeOutDuration", 5000));
    m_endMonDuration =
        EndMonDurationFromSetting(config.ReadInteger(ccMain, "Options", "EndMonDuration", 10));
}

// The handler keeps a plain pointer to the instance, so the queue must be gone before the instance
// is; FreeQueues sees to that in both Finalize and the destructor.
void TInstanceData::CreateMessageQueue() {
    m_queue = std::make_unique<TDefaultMessageQueue>(Self(), this);
    m_queue->SetOnMessage([this](const TMessageRef& m) { HandleMessage(m); });
}

TInstanceData::~TInstanceData() {
    // After a normal Finalize both queues are already gone and this does nothing; it matters for
    // an instance that ends without one.
    FreeQueues();
    // Last: parts freed above may still have posted through it.
    if (m_dispatcher)
        TMessageDispatcher::Dispose(std::move(m_dispatcher));
}

// --- Commands and asynchronous work ------------------------------------------------------------

void TInstanceData::HandleMessage(const TMessageRef& iMessage) {
    // Messages of another type, or without a command in the first data element, are ignored.
    if (iMessage->GetMessageType() != "EXECUTE" || iMessage->GetDataCount() < 1)
        return;
    std::string command = iMessage->GetData(0).AsString();
    if (command == "ON AIR") {
        SetOnAir(true);
    } else if (command == "OFF AIR") {
        SetOnAir(false);
    } else if (command == "ON/OFF AIR") {
        SetOnAir(!GetOnAir());
    } else {
        // Anything else is tried as a log request: "SYSTEMLOG Studio ready" writes "Studio ready"
        // as an information line. A text that does not match is dropped without a message.
        TKestrovaRegExpr systemLog("^SYSTEMLOG\\s+(.*)");
        systemLog.SetInputString(command);
        if (systemLog.Exec())
            GetLogger()->SystemLog(lcInfo, systemLog.Match(1));
    }
}

void TInstanceData::HandleAsyncMessage(const TMessageRef& iMessage) {
    if (iMessage->GetMessageType() != "EXECUTE_ASYNC" || iMessage->GetDataCount() < 1)
        return;
    // A first element that holds no runnable gives null and is skipped.
    if (TRef<IRunnable> code = iMessage->GetData(0).AsIntf<IRunnable>())
        code->Run();
}

// Returns without waiting for the code to run. Only the handle is fetched under the lock, and the
// posting happens outside it. Once the queue has been freed the handle stays 0 and the runnable is
// dropped without being run.
void TInstanceData::ExecuteAsync(const TRef<IRunnable>& iCode) {
    TMessageHandle handle = 0;
    {
        TReadLock lock(m_mutex);
        if (m_asyncQueue)
            handle = m_asyncQueue->Handle();
    }
    if (handle)
        m_dispatcher->PostMessage(handle, NewMessage("EXECUTE_ASYNC", 0, {TVariant(iCode)}));
}

// Holds its own reference to the adapter, so ReleaseParts cannot end it during the call;
// afterwards a post simply goes nowhere. Several callers hold m_mutex for writing here, so the
// lock must let its own writer in again for reading.
void TInstanceData::Post(const std::string& messageType, TVariantArray data) {
    if (TRef<IObserveAdapter> adapter = Locked(m_observeAdapter))
        adapter->PostToObservers(NewMessage(messageType, 0, std::move(data)));
}

// --- On air and PFL ----------------------------------------------------------------------------

void TInstanceData::RunStandardActionList(TStandardActionList list) {
    LoadStandardActionList(Self(), list)->Execute(0, 0);
}

// Two locks with different jobs: m_transitionLock is held until the action list has finished, so a
// quick on and off cannot run their lists at the same time or in the wrong order, while m_mutex
// covers just the flag and the message. Setting the present value again posts nothing and runs no
// list.
void TInstanceData::SetOnAir(bool iValue) {
    std::lock_guard transition(m_transitionLock);
    {
        TWriteLock lock(m_mutex);
        if (iValue == m_onAir)
            return;
        m_onAir = iValue;
        Post("INSTANCE_ONAIRCHANGE", {TVariant(iValue)});
    }
    // Actions may need the instance from other threads: the list runs with the lock free.
    RunStandardActionList(iValue ? salOnAir : salOffAir);
}

// Counts the users of PFL, and only the step from 0 to 1 switches it on. Two calls from 0 return 1
// and 2, and just the first posts the message and runs the list. The transition lock is the one
// SetOnAir takes, so air and PFL lists do not overlap either.
int32_t TInstanceData::IncPFLCount() {
    std::lock_guard transition(m_transitionLock);
    int32_t count = 0;
    {
        TWriteLock lock(m_mutex);
        count = ++m_pflCount;
        if (count != 1)
            return count;
        Post("INSTANCE_PFLON");
    }
    RunStandardActionList(salPFLOn);
    return count;
}

int32_t TInstanceData::DecPFLCount() {
    std::lock_guard transition(m_transitionLock);
    {
        TWriteLock lock(m_mutex);
        // An unpaired call must not push the count below 0, or no later PFL would switch.
        if (m_pflCount == 0)
            return 0;
        // Only the last user switches PFL off: from 2, the first call returns 1 and stops here,
        // the second reaches 0 and goes on to the message and the list.
        if (--m_pflCount != 0)
            return m_pflCount;
        Post("INSTANCE_PFLOFF");
    }
    RunStandardActionList(salPFLOff);
    return 0;
}

// --- Life cycle --------------------------------------------------------------------------------

void TInstanceData::AddModule(const TRef<IModule>& iModule) {
    // Needs the logger and the module list from Construct. The lock is held until Initialize
    // returns, so another thread asking for the modules does not meet a half-initialised one. The
    // module is listed first, so if its Initialize raises, FinalizeModules still calls its
    // Finalize.
    TWriteLock lock(m_mutex);
    m_logger->SystemLog(lcStatus, Format(_("Loading module %s..."), iModule->GetID()));
    m_modules->Add(iModule);
    iModule->Initialize();
}

// Call once after Construct. The references taken here keep the parts alive while they load
// without the lock.
void TInstanceData::Initialize() {
    TRef<IRemoteController> remotes;
    TRef<ILogger> logger;
    TRef<IDatabaseList> databases;
    {
        TReadLock lock(m_mutex);
        remotes = m_remoteController;
        logger = m_logger;
        databases = m_databases;
    }
    // Loading creates objects that may ask the instance from their own threads: no lock held.
    remotes->LoadConfig(ccRemote, "Remote%d");
    logger->LoadConfig();
    databases->LoadConfig(ccDatabase, "Database%d");
    // Connected last, so that no command from a remote is handled while the log or the databases
    // are still loading. Finalize breaks this link before it frees the queue.
    m_queue->Observe(Supports<IObservable>(remotes).get());
}

// Works in phases: switch off the sources of new work, stop the queues, empty the lists, then
// finalise the modules and release the parts. The null tests also allow it on a half-built
// instance or a second time.
void TInstanceData::Finalize() {
    if (m_databases)
        m_databases->SetActive(false);
    if (m_remoteController)
        m_remoteController->SetActive(false);
    // Kept in a local because the same list is switched off now and cleared further down.
    TRef<ILogInterfaceList> logInterfaces = m_logger ? m_logger->GetLogInterfaces() : nullptr;
    if (logInterfaces)
        logInterfaces->SetActive(false);
    if (m_queue && m_remoteController)
        m_queue->StopObserving(Supports<IObservable>(m_remoteController).get());
    // Waits for deliveries under way, so no command or asynchronous code is still running in a
    // handler when the lists below are cleared.
    FreeQueues();
    if (m_databases)
        m_databases->Clear();
    if (m_remoteController)
        m_remoteController->Clear();
    if (logInterfaces)
        logInterfaces->Clear();
    {
        // The inner block ends the lock and the outer one ends the reference, so the device
        // configuration is let go outside the lock and before the modules are finalised.
        TRef<IAudioDeviceConfig> deviceConfig;
        {
            TWriteLock lock(m_mutex);
            deviceConfig = std::move(m_deviceConfig);
        }
    }
    // Modules go before the parts, so that their Finalize can still reach the settings, the
    // factory and the logger through the instance.
    FinalizeModules();
    ReleaseParts();
}

void TInstanceData::FinalizeModules() {
    TRef<IModuleList> modules;
    {
        TWriteLock lock(m_mutex);
        // Taking the list out makes GetModules return null from now on, so callers have to allow
        // for that.
        modules = std::move(m_modules);
    }
    if (!modules)
        return;
    // Last added, first finalised, so a module can still rely on those loaded before it. An empty
    // list starts at -1 and skips the loop.
    for (int32_t i = modules->GetCount() - 1; i >= 0; --i)
        modules->GetItem(i)->Finalize();
}

void TInstanceData::ReleaseParts() {
    // Taken out under the lock, freed after it: a part's end may wait for a thread that asks
    // the instance for something.
    TRef<IDatabaseList> databases;
    TRef<IRemoteController> remotes;
    TRef<IPlaybackDeviceList> playbackDevices;
    TRef<IRecordDeviceList> recordDevices;
    TRef<IFileManager> fileManager;
    TRef<IRecycleBinPlaylist> recycleBin;
    std::unique_ptr<TFactory> factory;
    TRef<IConfiguration> config;
    TRef<ISerialPortManager> serialPortManager;
    TRef<ILogger> logger;
    TRef<IObserveAdapter> observeAdapter;
    {
        // From this block on the getters of these parts return null, so a late caller finds
        // nothing instead of a part that is about to end.
        TWriteLock lock(m_mutex);
        databases = std::move(m_databases);
        remotes = std::move(m_remoteController);
        playbackDevices = std::move(m_playbackDevices);
        recordDevices = std::move(m_recordDevices);
        fileManager = std::move(m_fileManager);
        recycleBin = std::move(m_recycleBin);
        factory = std::move(m_factory);
        config = std::move(m_config);
        serialPortManager = std::move(m_serialPortManager);
        logger = std::move(m_logger);
        observeAdapter = std::move(m_observeAdapter);
    }
    // The explicit calls fix the order. Left to themselves, the locals would end in reverse order
    // of declaration, the observer adapter first and the databases last. Each Reset gives up just
    // this reference, whereas the factory has a single owner and is destroyed at its turn.
    databases.Reset();
    remotes.Reset();
    playbackDevices.Reset();
    recordDevices.Reset();
    fileManager.Reset();
    recycleBin.Reset();
    factory.reset();
    config.Reset();
    serialPortManager.Reset();
    logger.Reset();
    observeAdapter.Reset();
}

// A queue is ended through ReleaseFromOwner and not by delete, which is why release() takes it out
// of the unique_ptr. The member is already null when the wait begins, and a repeated call finds
// nothing to do.
void TInstanceData::FreeQueues() {
    // Never under the instance's lock: freeing waits for a running delivery, which may lock it.
    if (m_queue)
        m_queue.release()->ReleaseFromOwner();
    if (m_asyncQueue)
        m_asyncQueue.release()->ReleaseFromOwner();
}

// Only announces the start; the loading is done by Initialize. The run mode travels as a plain
// byte, so observers must convert it back.
void TInstanceData::Startup(TRunMode iRunMode) {
    Post("INSTANCE_STARTUP", {TVariant(static_cast<uint8_t>(iRunMode))});
}

void TInstanceData::Shutdown() {
    // Has to be posted before Finalize, which takes away the adapter that reaches the observers.
    Post("INSTANCE_SHUTDOWN");
}

// --- Fields ------------------------------------------------------------------------------------

void TInstanceData::GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease,
                                      int32_t& oBuild, std::string& oBetaname) {
    // Plain int variables stand between because GetFileVersionNumbers fills those. The beta name
    // is always returned empty.
    int major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionNumbers(major, minor, release, build);
    oMajor = major;
    oMinor = minor;
    oRelease = release;
    oBuild = build;
    oBetaname.clear();
}

std::string TInstanceData::GetName() {
    return Locked(m_instanceName);
}
std::string TInstanceData::GetDescription() {
    return Locked(m_description);
}

// Changes the name in memory and tells the observers, but does not write it to the settings. An
// equal name posts nothing.
void TInstanceData::SetName(S iValue) {
    TWriteLock lock(m_mutex);
    if (iValue == m_instanceName)
        return;
    m_instanceName = iValue;
    Post("INSTANCE_CHANGE");
}

void TInstanceData::SetDescription(S iValue) {
    TWriteLock lock(m_mutex);
    if (iValue == m_description)
        return;
    m_description = iValue;
    Post("INSTANCE_CHANGE");
}

std::string TInstanceData::GetRootFolder() {
    return Locked(m_rootFolder);
}
TRef<IConfiguration> TInstanceData::GetConfig() {
    return Locked(m_config);
}
// Hands out a plain pointer that ReleaseParts makes invalid, so use it at once and do not store
// it. After that the result is null.
IFactory* TInstanceData::GetFactory() {
    TReadLock lock(m_mutex);
    return m_factory.get();
}
std::string TInstanceData::GetKMDFolder() {
    return Locked(m_kmdFolder);
}
TGlobalOptions TInstanceData::GetOptions() {
    return Locked(m_globalOptions);
}
void TInstanceData::SetOptions(TGlobalOptions iValue) {
    SetLocked(m_globalOptions, iValue);
}
TFileImportOptions TInstanceData::GetFileImportOptions() {
    return Locked(m_fileImportOptions);
}

TRef<IPlaylistItem> TInstanceData::GetRepositoryItem(TRepositoryItem iItem) {
    TRef<IConfiguration> config = GetConfig();
    // The file name is read at each call, so a changed setting counts from the next one. Without a
    // configuration or an entry the result is null.
    std::string fileName =
        config ? config->ReadString(ccMain, "Repository", RepositoryItemToStr(iItem), "") : "";
    if (fileName.empty())
        return nullptr;
    return GetFactory()->CreatePlaylistItemFromFile(fileName, kAllFileImportTasks);
}

TRef<IStrings> TInstanceData::GetSupportedFileExtensions() {
    // A view that shares the instance's lock: modules add their extensions through it.
    return TStringsAdapter::CreateWrapper(&m_supportedFileExtensions, m_mutex);
}

TRef<ISerialPortManager> TInstanceData::GetSerialPortManager() {
    return Locked(m_serialPortManager);
}
TRef<IClientList> TInstanceData::GetClients() {
    return Locked(m_clients);
}
TRef<IModuleList> TInstanceData::GetModules() {
    return Locked(m_modules);
}
TRef<IRemoteController> TInstanceData::GetRemoteController() {
    return Locked(m_remoteController);
}
TRef<IDatabaseList> TInstanceData::GetDatabases() {
    return Locked(m_databases);
}
TRef<IFileManager> TInstanceData::GetFileManager() {
    return Locked(m_fileManager);
}
TRef<IStrings> TInstanceData::GetRegions() {
    // A live view of the member and not a copy, so it must not be used once the instance is gone.
    return TStringsAdapter::CreateWrapper(&m_regions, m_mutex);
}
TKestrovaFeatures TInstanceData::GetFeatures() {
    return Locked(m_features);
}
TRef<IRecycleBinPlaylist> TInstanceData::GetRecycleBin() {
    return Locked(m_recycleBin);
}

std::string TInstanceData::GetRuntimeData(S iKey) {
    TReadLock lock(m_mutex);
    return m_runtimeData.Value(iKey);
}

void TInstanceData::SetRuntimeData(S iKey, S iValue) {
    TWriteLock lock(m_mutex);
    // Writing the stored value again posts nothing. Otherwise the message carries both key and new
    // value, so observers need not read it back.
    if (m_runtimeData.Value(iKey) == iValue)
        return;
    m_runtimeData.SetValue(iKey, iValue);
    Post("RUNTIMEDATA_CHANGE", {TVariant(iKey), TVariant(iValue)});
}

TDateTime TInstanceData::GetTimeCorrection() {
    return Locked(m_timeCorrection);
}
void TInstanceData::SetTimeCorrection(TDateTime iValue) {
    SetLocked(m_timeCorrection, iValue);
}
TDateTime TInstanceData::FakeNow() {
    // The clock plus the correction: with one hour set, 10:00 is returned as 11:00. The correction
    // starts at zero.
    return GetClock().Now() + GetTimeCorrection();
}

// The first client in list order that is an engine wins; with no such client, or no list, the
// result is null.
TRef<IEngine> TInstanceData::GetEngine() {
    TRef<IClientList> clients = GetClients();
    for (int32_t i = 0, count = clients ? clients->GetCount() : 0; i < count; ++i)
        if (TRef<IEngine> engine = Supports<IEngine>(clients->GetItem(i)))
            return engine;
    return nullptr;
}

TRef<IEngineInfo> TInstanceData::GetEngineInfo() {
    TRef<IClientList> clients = GetClients();
    for (int32_t i = 0, count = clients ? clients->GetCount() : 0; i < count; ++i)
        if (TRef<IEngineInfo> info = Supports<IEngineInfo>(clients->GetItem(i)))
            return info;
    // With no client to answer, the instance does so itself. The result is therefore never null,
    // and GetCommandList relies on that when it dereferences it.
    return TRef<IEngineInfo>(this);
}

int32_t TInstanceData::GetPlaybackControlCount() {
    return GetConfig()->ReadInteger(ccMain, "General", "PlaylistCount", 1);
}

int32_t TInstanceData::GetPlayerCount(int32_t iIndex) {
    // Each playlist has a section of its own: index 2 reads "PlayerCount" from "Playlist2", and a
    // missing entry counts as 2 players.
    return GetConfig()->ReadInteger(ccMain, Format("Playlist%d", iIndex), "PlayerCount", 2);
}

int32_t TInstanceData::GetCartPlayerCount() {
    TRef<IConfiguration> config = GetConfig();
    if (!config->ReadOnOff(ccMain, "Cartwall", "Enabled", true))
        return 0;
    // The players form a grid, so the count is the product of both sides: with neither set, 3 * 2
    // = 6. A disabled cartwall has 0, whatever its size.
    return config->ReadInteger(ccMain, "Cartwall", "PlayerCountX", 3) *
           config->ReadInteger(ccMain, "Cartwall", "PlayerCountY", 2);
}

TRef<IStrings> TInstanceData::GetCommandList() {
    // Built from references taken under the lock; the engine and the modules are asked
    // without it, as they keep locks of their own.
    TCommandVocabulary vocabulary;
    vocabulary.AddBuiltInCommands(*GetEngineInfo());
    if (TRef<IModuleList> modules = GetModules())
        for (int32_t i = 0; i < modules->GetCount(); ++i)
            if (TRef<IStrings> words = modules->GetItem(i)->GetCommandList())
                vocabulary.AddWords(*words);
    if (TRef<IAudioDeviceConfig> deviceConfig = GetDeviceConfig())
        deviceConfig->UpdateDevices();
    return vocabulary.ToStrings();
}

// The device lists are read without the lock: audio threads ask for them while the instance
// may be busy, and the lists are set once during construction.
TRef<IPlaybackDeviceList> TInstanceData::GetPlaybackDevices() {
    return m_playbackDevices;
}
TRef<IRecordDeviceList> TInstanceData::GetRecordDevices() {
    return m_recordDevices;
}
TRef<IAudioDeviceConfig> TInstanceData::GetDeviceConfig() {
    return Locked(m_deviceConfig);
}
TRef<ILogger> TInstanceData::GetLogger() {
    return Locked(m_logger);
}
IMessageDispatcher* TInstanceData::GetMessageDispatcher() {
    // Needs no lock: the dispatcher is set early in Construct and kept through Finalize until the
    // destructor, so the pointer holds as long as the instance does.
    return m_dispatcher.get();
}
bool TInstanceData::GetOnAir() {
    return Locked(m_onAir);
}
bool TInstanceData::GetPlayoutMode() {
    return Locked(m_playoutMode);
}
void TInstanceData::SetPlayoutMode(bool iValue) {
    SetLocked(m_playoutMode, iValue);
}
TTimeValue TInstanceData::GetDefaultFadeDuration() {
    return Locked(m_defaultFadeDuration);
}
void TInstanceData::SetDefaultFadeDuration(TTimeValue iValue) {
    SetLocked(m_defaultFadeDuration, iValue);
}
TTimeValue TInstanceData::GetEndMonDuration() {
    return Locked(m_endMonDuration);
}
void TInstanceData::SetEndMonDuration(TTimeValue iValue) {
    SetLocked(m_endMonDuration, iValue);
}

// --- Observers ---------------------------------------------------------------------------------

void TInstanceData::AddObserver(TMessageHandle iHandle) {
    // Once ReleaseParts has taken the adapter, adding and removing do nothing, so an observer may
    // still sign off late.
    if (TRef<IObserveAdapter> adapter = Locked(m_observeAdapter))
        adapter->AddObserver(iHandle);
}

void TInstanceData::RemoveObserver(TMessageHandle iHandle) {
    if (TRef<IObserveAdapter> adapter = Locked(m_observeAdapter))
        adapter->RemoveObserver(iHandle);
}

} // namespace kestrova
