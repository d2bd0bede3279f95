/*
 * Implements the instance that tests run against. Settings and parts are plain members behind
 * m_lock, which a test sets and the code under test reads. Messages go through a dispatcher of its
 * own, and ExecuteAsync runs code in the calling thread until UseMessageThread adds a queue with
 * its own thread. That thread holds a reference to the instance, so ReleaseParts has to end it
 * before the last reference can go.
 */
#include "support/test_instance.h"

#include "core/clock.h"
#include "core/contracts/client_list.h"
#include "core/contracts/playlist_item.h"
#include "core/core_registration.h"
#include "core/message_queue.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kestrova::test {

namespace {
// The last object of a test may let go of its instance in a delivery, so the dispatcher is then
// freed on its own thread after the test has ended. The program waits for that before exit runs
// the static destructors those last tear-downs still use.
class TDispatchersEndEnvironment : public ::testing::Environment {
public:
    // Runs once after all tests. A dispatcher that outlives the wait is reported as a failure of
    // the whole run, since no single test can be blamed at this point.
    void TearDown() override {
        if (!TMessageDispatcher::WaitUntilAllFreed(10000))
            ADD_FAILURE() << "a message dispatcher is still alive when the tests end";
    }
};
// Only the initializer matters: it registers the environment before main runs. GoogleTest owns the
// object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const dispatchersEnd =
    ::testing::AddGlobalTestEnvironment(new TDispatchersEndEnvironment());
} // namespace

// Registers the core interfaces with each instance, so a test need not do it before its first
// interface query.
TTestInstance::TTestInstance()
    : m_dispatcher(std::make_unique<TMessageDispatcher>()), m_logger(new TTestLogger()) {
    RegisterCoreInterfaces();
}

// Hands the dispatcher over instead of deleting it here, because this destructor may run inside a
// delivery on the dispatcher's own thread.
TTestInstance::~TTestInstance() { TMessageDispatcher::Dispose(std::move(m_dispatcher)); }

// For a caller that holds one reference itself: a count of 1 then means that queues, parts and
// deliveries on other threads have let go. It has to wait because those release in their own time.
bool TTestInstance::WaitUntilSoleReference(int timeoutMs) {
    return WaitUntil([this] { return RefCount() == 1; }, timeoutMs);
}

// A fixed version, 0.1.0 build 1 without a beta name, so that results do not change with the
// program's version.
void TTestInstance::GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease,
                                      int32_t& oBuild, std::string& oBetaname) {
    oMajor = 0;
    oMinor = 1;
    oRelease = 0;
    oBuild = 1;
    oBetaname.clear();
}

// Like the other getters, returns a copy made while the lock is held, so a setter on another
// thread cannot change it halfway.
std::string TTestInstance::GetName() {
    std::lock_guard guard(m_lock);
    return m_name;
}
void TTestInstance::SetName(S iValue) {
    std::lock_guard guard(m_lock);
    m_name = iValue;
}
std::string TTestInstance::GetDescription() {
    std::lock_guard guard(m_lock);
    return m_description;
}
void TTestInstance::SetDescription(S iValue) {
    std::lock_guard guard(m_lock);
    m_description = iValue;
}
TGlobalOptions TTestInstance::GetOptions() {
    std::lock_guard guard(m_lock);
    return m_options;
}
void TTestInstance::SetOptions(TGlobalOptions iValue) {
    std::lock_guard guard(m_lock);
    m_options = iValue;
}
// An unknown key gives an empty string, the same as a key stored with an empty value. The lookup
// uses find, so asking does not create an entry.
std::string TTestInstance::GetRuntimeData(S iKey) {
    std::lock_guard guard(m_lock);
    auto it = m_runtimeData.find(iKey);
    return it == m_runtimeData.end() ? std::string() : it->second;
}
void TTestInstance::SetRuntimeData(S iKey, S iValue) {
    std::lock_guard guard(m_lock);
    m_runtimeData[iKey] = iValue;
}
TDateTime TTestInstance::GetTimeCorrection() {
    std::lock_guard guard(m_lock);
    return m_timeCorrection;
}
void TTestInstance::SetTimeCorrection(TDateTime iValue) {
    std::lock_guard guard(m_lock);
    m_timeCorrection = iValue;
}
// A value of 0 means not fixed: setting it lets FakeNow follow the clock again.
void TTestInstance::SetFixedNow(TDateTime value) {
    std::lock_guard guard(m_lock);
    m_fixedNow = value;
}
// The correction is added to a fixed time as well as to the clock's, so a test can check
// corrections while time stands still.
TDateTime TTestInstance::FakeNow() {
    std::lock_guard guard(m_lock);
    return (m_fixedNow.Value != 0 ? m_fixedNow : GetClock().Now()) + m_timeCorrection;
}
bool TTestInstance::GetOnAir() {
    std::lock_guard guard(m_lock);
    return m_onAir;
}
void TTestInstance::SetOnAir(bool iValue) {
    std::lock_guard guard(m_lock);
    m_onAir = iValue;
}
bool TTestInstance::GetPlayoutMode() {
    std::lock_guard guard(m_lock);
    return m_playoutMode;
}
void TTestInstance::SetPlayoutMode(bool iValue) {
    std::lock_guard guard(m_lock);
    m_playoutMode = iValue;
}
TTimeValue TTestInstance::GetDefaultFadeDuration() {
    std::lock_guard guard(m_lock);
    return m_defaultFadeDuration;
}
void TTestInstance::SetDefaultFadeDuration(TTimeValue iValue) {
    std::lock_guard guard(m_lock);
    m_defaultFadeDuration = iValue;
}
TTimeValue TTestInstance::GetEndMonDuration() {
    std::lock_guard guard(m_lock);
    return m_endMonDuration;
}
void TTestInstance::SetEndMonDuration(TTimeValue iValue) {
    std::lock_guard guard(m_lock);
    m_endMonDuration = iValue;
}
// Like the program's instance, less the standard action lists: the switches are broadcast, and
// posted under the lock so that "INSTANCE_PFLON" and "INSTANCE_PFLOFF" keep their order.
int32_t TTestInstance::IncPFLCount() {
    std::lock_guard guard(m_lock);
    // Only the step from 0 to 1 is announced. Two calls here and two of DecPFLCount post
    // "INSTANCE_PFLON" at the first and "INSTANCE_PFLOFF" at the last.
    if (++m_pflCount == 1) m_dispatcher->BroadcastMessage(NewMessage("INSTANCE_PFLON", 0));
    return m_pflCount;
}
int32_t TTestInstance::DecPFLCount() {
    std::lock_guard guard(m_lock);
    // A surplus call posts nothing and keeps the count from going negative; the next IncPFLCount
    // then reaches 1 and announces again.
    if (m_pflCount == 0) return 0;
    if (--m_pflCount == 0) m_dispatcher->BroadcastMessage(NewMessage("INSTANCE_PFLOFF", 0));
    return m_pflCount;
}
// Switches ExecuteAsync to a message thread. A second call keeps the existing queue; ReleaseParts
// takes it away again.
void TTestInstance::UseMessageThread() {
    std::lock_guard guard(m_lock);
    if (m_asyncQueue) return;
    m_asyncQueue = new TThreadMessageQueue(TInstanceRef(this), this, "TTestInstance");
    m_asyncQueue->SetOnMessage([](const TMessageRef& message) {
        // The type and data count are checked before the first value is read, and a value that
        // holds no runnable is passed over.
        if (message->GetMessageType() == "EXECUTE_ASYNC" && message->GetDataCount() >= 1)
            if (TRef<IRunnable> code = message->GetData(0).AsIntf<IRunnable>()) code->Run();
    });
}

void TTestInstance::ExecuteAsync(const TRef<IRunnable>& iCode) {
    // Counted before the route is chosen, so queued code, code run directly and a null reference
    // all count.
    ++m_executeAsyncCount;
    TMessageHandle handle = 0;
    {
        // The lock covers only the look at the queue. Posting and running happen without it, so
        // the code can call the accessors that take m_lock.
        std::lock_guard guard(m_lock);
        if (m_asyncQueue) handle = m_asyncQueue->Handle();
    }
    if (handle) {
        m_dispatcher->PostMessage(handle, NewMessage("EXECUTE_ASYNC", 0, {TVariant(iCode)}));
        return;
    }
    // Without the message thread the code runs at once, in the calling thread.
    if (iCode) iCode->Run();
}

// Returns the first client that supports IEngine, or null when there is no client list or no such
// client. The local reference keeps the list alive during the search.
TRef<IEngine> TTestInstance::GetEngine() {
    TRef<IClientList> clients = m_clients;
    for (int32_t i = 0, count = clients ? clients->GetCount() : 0; i < count; ++i)
        if (TRef<IEngine> engine = Supports<IEngine>(clients->GetItem(i)))
            return engine;
    return nullptr;
}

void TTestInstance::SetSerialPortManager(TRef<ISerialPortManager> value) {
    std::lock_guard guard(m_lock);
    m_serialPortManager = std::move(value);
}
TRef<ISerialPortManager> TTestInstance::GetSerialPortManager() {
    std::lock_guard guard(m_lock);
    return m_serialPortManager;
}
TRef<IRemoteController> TTestInstance::GetRemoteController() {
    std::lock_guard guard(m_lock);
    return m_remoteController;
}
TRef<IDatabaseList> TTestInstance::GetDatabases() {
    std::lock_guard guard(m_lock);
    return m_databases;
}
TRef<IStrings> TTestInstance::GetRegions() {
    std::lock_guard guard(m_lock);
    return m_regions;
}
TRef<IPlaybackDeviceList> TTestInstance::GetPlaybackDevices() {
    std::lock_guard guard(m_lock);
    return m_playbackDevices;
}
TRef<IAudioDeviceConfig> TTestInstance::GetDeviceConfig() {
    std::lock_guard guard(m_lock);
    return m_deviceConfig;
}
TRef<IRecordDeviceList> TTestInstance::GetRecordDevices() {
    std::lock_guard guard(m_lock);
    return m_recordDevices;
}

void TTestInstance::ReleaseParts() {
    // Released outside the lock: an ending part may ask the instance for another.
    TRef<IRemoteController> remoteController;
    TRef<ISerialPortManager> serialPortManager;
    TRef<IDatabaseList> databases;
    TRef<IPlaybackDeviceList> playbackDevices;
    TRef<IRecordDeviceList> recordDevices;
    TRef<IAudioDeviceConfig> deviceConfig;
    TRef<IModuleList> modules;
    TRef<IFileManager> fileManager;
    TRef<IRecycleBinPlaylist> recycleBin;
    std::map<TRepositoryItem, TRef<IPlaylistItem>> repositoryItems;
    TThreadMessageQueue* asyncQueue = nullptr;
    {
        std::lock_guard guard(m_lock);
        // From here on ExecuteAsync finds no queue and runs code directly. The lock is let go
        // before the queue ends, as code still running there may call an accessor that needs it.
        std::swap(asyncQueue, m_asyncQueue);
    }
    // The message thread holds the instance: it ends first, dropping the code it did not run.
    if (asyncQueue) asyncQueue->ReleaseFromOwner();
    // Declared last, so destroyed first: m_lock is free again when the locals above drop their
    // references. They do so in reverse order of declaration, from repositoryItems to
    // remoteController, whatever the order of the moves below.
    std::lock_guard guard(m_lock);
    recycleBin = std::move(m_recycleBin);
    fileManager = std::move(m_fileManager);
    repositoryItems.swap(m_repositoryItems);
    remoteController = std::move(m_remoteController);
    serialPortManager = std::move(m_serialPortManager);
    databases = std::move(m_databases);
    playbackDevices = std::move(m_playbackDevices);
    recordDevices = std::move(m_recordDevices);
    deviceConfig = std::move(m_deviceConfig);
    modules = std::move(m_modules);
}

// The module joins the list before it is initialized, so its Initialize can already find it there.
// Without a module list it is initialized all the same.
void TTestInstance::AddModule(const TRef<IModule>& iModule) {
    if (m_modules)
        m_modules->Add(iModule);
    iModule->Initialize();
}

TRef<TTestInstance> NewTestInstance() { return TRef<TTestInstance>(new TTestInstance()); }

// Null for an entry that was never set or that ReleaseParts has cleared.
TRef<IPlaylistItem> TTestInstance::GetRepositoryItem(TRepositoryItem iItem) {
    std::lock_guard guard(m_lock);
    auto found = m_repositoryItems.find(iItem);
    return found == m_repositoryItems.end() ? nullptr : found->second;
}

void TTestInstance::SetRepositoryItem(TRepositoryItem iItem, TRef<IPlaylistItem> value) {
    std::lock_guard guard(m_lock);
    m_repositoryItems[iItem] = std::move(value);
}

} // namespace kestrova::test
