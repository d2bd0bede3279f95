/*
 * Checks the central instance object as a whole: settings, start-up log, modules, commands,
 * message posting, engine lookup and shut-down. A test first writes INI and action list files into
 * the config folder, then Build creates the instance from them, and test doubles note what happens
 * to them in shared journals. Much of the work runs in the instance's own threads, so results are
 * awaited with WaitUntil, and Settle comes before checks that nothing more has happened. TearDown
 * finalizes the instance and requires that only the fixture's reference is left.
 */
#include "core/contracts/audio_device_config.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "core/message_queue.h"
#include "core/strings_adapter.h"
#include "core/version.h"
#include "instance_doubles.h"
#include "support/test_files.h"
#include "support/wait_until.h"
#include "test_action.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {

// Counts the entries of /proc/self/task, where Linux lists one folder for each thread of the
// process. The result is a snapshot, so tests compare it inside WaitUntil where threads may still
// be ending.
size_t ThreadCount() {
    // A sanitizer runtime starts a helper thread of its own with the first thread of the
    // process; one thread started and joined first keeps it out of the comparison.
    static const bool runtimeThreadsStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadsStarted;
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::string HostName() {
    char name[256] = {};
    // The last byte is withheld and the buffer starts zeroed, so the name is terminated even if it
    // had to be cut.
    gethostname(name, sizeof name - 1);
    return name;
}

class InstanceDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The journals and the execute hook belong to the process and not to the fixture, so
        // entries of an earlier test would otherwise show up here.
        InstanceJournal()->Clear();
        TTestAction::ClearJournal();
        TTestAction::SetOnExecute(nullptr);
        // WriteConfig and WriteActionList write into this folder and do not create it.
        std::filesystem::create_directory(folder.File("config"));
    }
    void TearDown() override {
        // The recording queue was built on the instance and observes it, so it goes before the
        // instance is finalized and its references are counted.
        StopRecording();
        TTestAction::SetOnExecute(nullptr);
        // Empty when construction threw or when the test has already released the instance itself.
        if (instance) {
            instance->Finalize();
            // One reference is the fixture's own. Others may be dropped by threads that are just
            // ending, hence the wait instead of a single look.
            EXPECT_TRUE(WaitUntil([&] { return instance->RefCount() == 1; }))
                << "references left: " << instance->RefCount();
            instance.Reset();
        }
    }

    void WriteConfig(const std::string& category, const std::string& text) {
        WriteBytes(folder.File("config/" + category + ".ini"), text);
    }
    // Files that the constructor reads must be written before this call. If a module throws, the
    // assignment never takes place and the member stays as it was.
    void Build(std::vector<TModuleMaker> modules = {}) {
        instance = TInstanceData::Create<TTestInstanceData>(folder.Path(), std::move(modules));
    }
    TInstanceRef Ref() { return TInstanceRef(instance.get()); }

    // Records the instance's own messages, delivered in "DispatchThread".
    void Record() {
        recording = std::make_unique<TDefaultMessageQueue>(Ref(), nullptr);
        // The handler is in place before Observe, so the first message is already recorded.
        recording->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        recording->Observe(instance.get());
    }
    // The unique_ptr gives up ownership and the queue disposes of itself through ReleaseFromOwner.
    // A second call finds the pointer empty and does nothing.
    void StopRecording() {
        if (recording)
            recording.release()->ReleaseFromOwner();
    }
    // Picks the messages of one type and keeps their order of arrival.
    std::vector<TReceived> Received(const std::string& type) {
        std::vector<TReceived> found;
        for (auto& received : recorder.Received())
            if (received.type == type)
                found.push_back(received);
        return found;
    }

    // Counting actions in a standard action list file, "Test" actions titled after the list.
    void WriteActionList(const std::string& fileName, const std::string& title) {
        WriteBytes(folder.File("config/" + fileName), "<ActionList><Action Class=\"Test\"><Title>" +
                                                          title + "</Title></Action></ActionList>");
    }
    // Lets the factory create the "Test" actions named in the lists. The factory belongs to the
    // instance, so this comes after Build and before anything that runs a list.
    void RegisterTestActions() {
        instance->GetFactory()->RegisterClass(IAction::IID, GetFactoryClass(TTestAction::Class()),
                                              0);
    }
    size_t Runs(const std::string& title) {
        // One copy of the journal serves both ends of the range, since actions may add entries
        // from other threads meanwhile.
        auto journal = TTestAction::Journal();
        return static_cast<size_t>(std::count(journal.begin(), journal.end(), title));
    }

    // Declared first and so destroyed last, after everything that may still use files in it.
    TTempFolder folder;
    TRef<TTestInstanceData> instance;
    std::unique_ptr<TDefaultMessageQueue> recording;
    TRecorder recorder;
};

// --- Settings ----------------------------------------------------------------------------------

TEST_F(InstanceDataTest, WithoutSettingsTheDefaultsHold) {
    Build();
    EXPECT_DOUBLE_EQ(instance->GetDefaultFadeDuration(), 5.0);
    EXPECT_DOUBLE_EQ(instance->GetEndMonDuration(), 10.0);
    // The option sets are compared as bit masks in which option n counts 1 << n. For example, 234
    // = 128 + 64 + 32 + 8 + 2, so bits 1, 3, 5, 6 and 7 are set.
    EXPECT_EQ(instance->GetOptions().Bits(), 234u);
    EXPECT_EQ(instance->GetFileImportOptions().Bits(), 7043u);
    EXPECT_EQ(instance->GetFeatures().Bits(), 1919u);
    // The region "Common" is there without any configuration; configured regions follow it.
    EXPECT_EQ(instance->GetRegions()->GetText(), "Common\r\n");
    EXPECT_EQ(instance->GetName(), HostName());
    EXPECT_EQ(instance->GetDescription(), "");
    // The root folder is reported with a slash at its end, which the path handed to Create does
    // not have.
    EXPECT_EQ(instance->GetRootFolder(), folder.Path() + "/");
    EXPECT_EQ(instance->GetSupportedFileExtensions()->GetCount(), 0);
    EXPECT_FALSE(instance->GetOnAir());
    EXPECT_FALSE(instance->GetRecycleBin()) << "no library installed a recycle bin";
}

TEST_F(InstanceDataTest, SettingsOfTheMainCategory) {
    // Durations come out in seconds. FadeOutDuration is in milliseconds, so 2500 gives 2.5.
    // EndMonDuration accepts both units: 7 and 999 are taken as seconds, while 7500 is taken as
    // milliseconds and gives 7.5 cut to 7.
    struct TCase {
        // Numbered lists end at the first gap: with Item3 missing, Item4=West is never reached.
        // File extensions are lowered, given a dot and stripped of repeats, so "MP3 wav MP3"
        // leaves two entries.
        std::string ini;
        std::function<void(TTestInstanceData&)> check;
    } cases[] = {
        {"[Options]\nFadeOutDuration=2500\n",
         [](auto& i) { EXPECT_DOUBLE_EQ(i.GetDefaultFadeDuration(), 2.5); }},
        {"[Options]\nEndMonDuration=7\n", [](auto& i) { EXPECT_EQ(i.GetEndMonDuration(), 7.0); }},
        {"[Options]\nEndMonDuration=7500\n",
         [](auto& i) { EXPECT_EQ(i.GetEndMonDuration(), 7.0); }},
        {"[Options]\nEndMonDuration=999\n",
         [](auto& i) { EXPECT_EQ(i.GetEndMonDuration(), 999.0); }},
        {"[Options]\nExtraFileExtensions=MP3 wav MP3\n",
         [](auto& i) { EXPECT_EQ(i.GetSupportedFileExtensions()->GetText(), ".mp3\r\n.wav\r\n"); }},
        {"[Regions]\nItem1=North\nItem2=South\nItem4=West\n",
         [](auto& i) { EXPECT_EQ(i.GetRegions()->GetText(), "Common\r\nNorth\r\nSouth\r\n"); }},
        {"[General]\nInstanceName=Studio 2\nDescription=Night\n",
         [](auto& i) {
             EXPECT_EQ(i.GetName(), "Studio 2");
             EXPECT_EQ(i.GetDescription(), "Night");
         }},
        {"[Options]\nStartOnAir=off\nDebugMode=on\nImportTags=off\n",
         [](auto& i) {
             // Plain arithmetic on the default mask works because StartOnAir is set in it and
             // DebugMode is not; a changed default would need a changed expectation here.
             EXPECT_EQ(i.GetOptions().Bits(), 234u - (1u << goStartOnAir) + (1u << goDebugMode));
             EXPECT_EQ(i.GetFileImportOptions().Bits(), 7043u - (1u << fioImportTags));
         }},
        {"[EnabledFeatures]\nMixdown=off\n",
         [](auto& i) { EXPECT_FALSE(i.GetFeatures().Contains(kfMixdown)); }},
    };
    // Every row rewrites the same Kestrova.ini, so the previous instance has to be gone completely
    // before the next one is built.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteConfig("Kestrova", c.ini);
        Build();
        c.check(*instance);
        instance->Finalize();
        ASSERT_TRUE(WaitUntil([&] { return instance->RefCount() == 1; }));
        instance.Reset();
    }
}

TEST_F(InstanceDataTest, OutOfScalePrioritiesAreLoggedAndTheLocaleSelectsTheLanguage) {
    const char* before = getenv("LANGUAGE");
    // Build changes LANGUAGE, which may invalidate the pointer from getenv, so the text is copied
    // beforehand.
    std::string saved = before ? before : "";
    std::string logFile = folder.File("system.log");
    // Both priorities lie outside their scales. Start-up goes on with 2 and 3 in their place and
    // leaves a warning for each in the log.
    WriteConfig("Kestrova", "[Options]\nDispatchThreadPriority=9\nPriorityClass=17\n"
                            "[SystemLogFile]\nFilename=" +
                                logFile + "\n");
    WriteConfig("gui", "[General]\nLocale=de\n");
    Build();
    EXPECT_STREQ(getenv("LANGUAGE"), "de");
    // The environment is shared with the tests that follow, so it is put back, and a variable that
    // did not exist is removed instead of being set to an empty text.
    if (before)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");

    std::string text = ReadBytes(logFile);
    EXPECT_NE(text.find("\tWarning\tInvalid value 9 of setting DispatchThreadPriority; using 2"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tWarning\tInvalid value 17 of setting PriorityClass; using 3"),
              std::string::npos)
        << text;
}

// --- Start-up log and modules ------------------------------------------------------------------

TEST_F(InstanceDataTest, StartingLogsTheVersionThenLoadsEachModuleOnce) {
    std::string logFile = folder.File("system.log");
    WriteConfig("Kestrova", "[SystemLogFile]\nFilename=" + logFile + "\n");
    // The modules are passed as functions because each needs the instance, which exists only once
    // Create is under way.
    Build({[](const TInstanceRef& i) { return TRef<IModule>(New<TAlphaTestModule>(i)); },
           [](const TInstanceRef& i) { return TRef<IModule>(New<TBetaTestModule>(i)); }});

    std::string text = ReadBytes(logFile);
    std::string starting = "Kestrova Version " + GetFileVersionText(true, true) + " is starting...";
    size_t start = text.find("\tInformation\t" + starting + "\r\n");
    size_t alpha = text.find("\tStatus\tLoading module AlphaTest...\r\n");
    size_t beta = text.find("\tStatus\tLoading module BetaTest...\r\n");
    // These must stop the test: npos is the largest size_t, so a missing line would make the order
    // checks below meaningless.
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(alpha, std::string::npos) << text;
    ASSERT_NE(beta, std::string::npos) << text;
    EXPECT_LT(start, alpha);
    EXPECT_LT(alpha, beta);
    // Comparing the whole journal shows the order and also that neither module was initialized
    // twice.
    EXPECT_EQ(InstanceJournal()->Entries(),
              (std::vector<std::string>{"initialize AlphaTest", "initialize BetaTest"}));
    EXPECT_EQ(instance->GetModules()->GetCount(), 2);
}

TEST_F(InstanceDataTest, AModuleThatFailsToLoadEndsConstructionAndLeavesNothingRunning) {
    // Taken before construction, so any thread the failed instance leaves behind raises the later
    // count.
    size_t threadsBefore = ThreadCount();
    // The first module loads and the second one throws, so construction has something to undo.
    EXPECT_THROW(
        Build({[](const TInstanceRef& i) { return TRef<IModule>(New<TAlphaTestModule>(i)); },
               [](const TInstanceRef& i) { return TRef<IModule>(New<TFailingTestModule>(i)); }}),
        Exception);
    // With nothing assigned, TearDown has no instance to finalize; the clean-up must have happened
    // inside Create.
    EXPECT_FALSE(instance);
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }))
        << ThreadCount() << " threads, " << threadsBefore << " before";
    // The modules loaded so far were finalized, so none keeps the half-built instance alive.
    EXPECT_EQ(InstanceJournal()->Entries().back(), "finalize AlphaTest");
}

// --- Commands ----------------------------------------------------------------------------------

TEST_F(InstanceDataTest, OnAirCommandsThroughTheRemoteController) {
    WriteActionList("OnAirActions.kva", "on air");
    WriteActionList("OffAirActions.kva", "off air");
    Build();
    RegisterTestActions();
    instance->Initialize();
    Record();
    TRef<IRemoteController> remotes = instance->GetRemoteController();

    // The second command finds the instance on air already. It must neither post another message
    // nor run the list again.
    remotes->ExecuteCommand("ON AIR");
    remotes->ExecuteCommand("ON AIR");
    // The state changes first; the list runs once the instance's lock is free.
    ASSERT_TRUE(WaitUntil([&] { return Runs("on air") == 1; }));
    // Gives a wrong second run or message the time to show before the counts are taken.
    Settle();
    auto changes = Received("INSTANCE_ONAIRCHANGE");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].data.at(0), TVariant(true));
    EXPECT_EQ(changes[0].sender, 0);
    EXPECT_EQ(Runs("on air"), 1u);

    // Command words are matched with their case, so this one is ignored and only "OFF AIR" takes
    // effect.
    remotes->ExecuteCommand("on air");
    remotes->ExecuteCommand("OFF AIR");
    ASSERT_TRUE(WaitUntil([&] { return Runs("off air") == 1; }));
    EXPECT_FALSE(instance->GetOnAir());
    EXPECT_EQ(Runs("on air"), 1u);

    // The toggle starts from off air, so the first call switches on and the second off. Waiting
    // for each list in between keeps the two switches apart.
    remotes->ExecuteCommand("ON/OFF AIR");
    ASSERT_TRUE(WaitUntil([&] { return Runs("on air") == 2; }));
    remotes->ExecuteCommand("ON/OFF AIR");
    ASSERT_TRUE(WaitUntil([&] { return Runs("off air") == 2; }));
    Settle();
    // Four changes in all: on, off, and one for each toggle.
    EXPECT_FALSE(instance->GetOnAir());
    EXPECT_EQ(Received("INSTANCE_ONAIRCHANGE").size(), 4u)
        << "\"on air\" in lower case does nothing";
}

TEST_F(InstanceDataTest, SystemLogCommand) {
    std::string logFile = folder.File("system.log");
    WriteConfig("Kestrova", "[SystemLogFile]\nFilename=" + logFile + "\n");
    Build();
    instance->Initialize();
    TRef<IRemoteController> remotes = instance->GetRemoteController();
    remotes->ExecuteCommand("SYSTEMLOG");
    // Everything after the command word is logged as it stands, including the two blanks in the
    // middle.
    remotes->ExecuteCommand("SYSTEMLOG hello  world");
    // The log is written by another thread, so the file is read again until the text turns up.
    ASSERT_TRUE(WaitUntil([&] { return ReadBytes(logFile).find("hello") != std::string::npos; }));
    Settle();
    std::string text = ReadBytes(logFile);
    EXPECT_NE(text.find("\tInformation\thello  world\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SYSTEMLOG"), std::string::npos) << "the bare word logs nothing";
}

// Guards against a deadlock: the action waits for the message thread, and that thread needs the
// instance for GetName. If SetOnAir held the instance's lock while running the list, neither could
// go on.
TEST_F(InstanceDataTest, AnOnAirActionMayAskTheInstanceFromAnotherThread) {
    WriteActionList("OnAirActions.kva", "calls back");
    Build();
    RegisterTestActions();
    std::atomic<bool> answered{false};
    TTestAction::SetOnExecute([&](const std::string&) {
        // A getter run in the instance's message thread while this action waits for it.
        struct TGetName final : TRefCounted, IRunnable {
            TInstanceRef instance;
            std::promise<std::string> name;
            void Run() override { name.set_value(instance->GetName()); }
        };
        TRef<TGetName> job = MakeRef<TGetName>();
        job->instance = Ref();
        // The future is taken before the job is queued, because the job may run at once in the
        // other thread.
        std::future<std::string> name = job->name.get_future();
        instance->ExecuteAsync(job);
        // The time limit turns a deadlock into a failed check instead of a test that hangs.
        answered = name.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    });
    // Returns after the action list has run, so the answer can be checked without waiting.
    instance->SetOnAir(true);
    EXPECT_TRUE(answered) << "the action list ran while the instance was locked";
}

TEST_F(InstanceDataTest, PFLCountSwitchesAtTheFirstAndTheLastRequest) {
    WriteActionList("PFLOnActions.kva", "pfl on");
    WriteActionList("PFLOffActions.kva", "pfl off");
    Build();
    RegisterTestActions();
    Record();

    // If the count fell to -1 here, the next request would only bring it back to 0 and the switch
    // would come one request late.
    EXPECT_EQ(instance->DecPFLCount(), 0) << "no request open: the count stays at 0";
    // The count goes 0, 1, 2, 1, 0. Only the steps from 0 to 1 and from 1 to 0 post a message and
    // run an action list.
    EXPECT_EQ(instance->IncPFLCount(), 1);
    EXPECT_EQ(instance->IncPFLCount(), 2);
    EXPECT_EQ(instance->DecPFLCount(), 1);
    EXPECT_EQ(instance->DecPFLCount(), 0);
    // Another call without an open request, which must not switch off a second time.
    EXPECT_EQ(instance->DecPFLCount(), 0);
    Settle();
    EXPECT_EQ(Received("INSTANCE_PFLON").size(), 1u);
    EXPECT_EQ(Received("INSTANCE_PFLOFF").size(), 1u);
    // The two lists ran once each, and in the order of the switches.
    EXPECT_EQ(TTestAction::Journal(), (std::vector<std::string>{"pfl on", "pfl off"}));

    // An unpaired call before did not silence the next switch.
    EXPECT_EQ(instance->IncPFLCount(), 1);
    Settle();
    EXPECT_EQ(Received("INSTANCE_PFLON").size(), 2u);
}

TEST_F(InstanceDataTest, ChangesPostTheirMessagesWithSenderZero) {
    Build();
    Record();
    instance->SetRuntimeData("station", "North");
    // Setting a value that is already there posts nothing. The same holds for the name below, so
    // seven calls produce five messages.
    instance->SetRuntimeData("station", "North");
    instance->SetName(instance->GetName());
    instance->SetName("Studio 9");
    instance->SetDescription("Night");
    instance->Startup(rmDatabase);
    instance->Shutdown();
    ASSERT_TRUE(recorder.WaitFor(5));
    // Leaves time for a sixth message, which would break the comparison of the types.
    Settle();

    std::vector<std::string> types;
    for (const auto& received : recorder.Received()) {
        types.push_back(received.type);
        EXPECT_EQ(received.sender, 0) << received.type;
    }
    EXPECT_EQ(types,
              (std::vector<std::string>{"RUNTIMEDATA_CHANGE", "INSTANCE_CHANGE", "INSTANCE_CHANGE",
                                        "INSTANCE_STARTUP", "INSTANCE_SHUTDOWN"}));
    auto runtime = Received("RUNTIMEDATA_CHANGE");
    EXPECT_EQ(runtime[0].data, (TVariantArray{TVariant("station"), TVariant("North")}));
    EXPECT_EQ(instance->GetRuntimeData("station"), "North");
    // An unknown key reads as an empty text and raises no error.
    EXPECT_EQ(instance->GetRuntimeData("missing"), "");
    auto startup = Received("INSTANCE_STARTUP");
    // The run mode travels as a single byte, here with the value 3; the variant's type is part of
    // the comparison.
    EXPECT_EQ(startup[0].data, (TVariantArray{TVariant(uint8_t{3})}));
    EXPECT_TRUE(Received("INSTANCE_SHUTDOWN")[0].data.empty());
}

TEST_F(InstanceDataTest, AsynchronousJobsRunInOrderInTheInstancesThread) {
    Build();
    struct TJob final : TRefCounted, IRunnable {
        std::function<void()> body;
        void Run() override { body(); }
    };
    // Protects ran, which is filled in the instance's thread but owned by the test.
    std::mutex lock;
    std::vector<std::string> ran;
    std::promise<void> done;
    for (int i = 1; i <= 3; ++i) {
        TRef<TJob> job = MakeRef<TJob>();
        // The number is captured by value because the loop variable has moved on by the time the
        // job runs. The other captures refer to the test's frame, which therefore has to outlive
        // the jobs.
        job->body = [&, i] {
            {
                std::lock_guard guard(lock);
                ran.push_back(std::to_string(i) + " " + GetCurrentThreadName());
            }
            // Last, and outside the lock: the test's frame ends once the promise is kept.
            if (i == 3)
                done.set_value();
        };
        instance->ExecuteAsync(job);
    }
    // The third job keeps the promise. As jobs run in order, all three have made their entries by
    // then, and the list can be read without the lock.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The kernel keeps 15 characters of a thread name.
    std::string thread = std::string("MessageThread TTestInstanceData").substr(0, 15);
    // The numbers prove the order, and the equal names show that all jobs ran in the instance's
    // message thread.
    EXPECT_EQ(ran, (std::vector<std::string>{"1 " + thread, "2 " + thread, "3 " + thread}));
}

// --- Engine, repository, initialization and shut-down -------------------------------------------

TEST_F(InstanceDataTest, TheEngineIsTheFirstClientThatIsOne) {
    // Playlist sections count from 0, so [Playlist1] describes the second one and the first keeps
    // its default of 2 players. The cart wall has 5 x 1 = 5 players.
    WriteConfig("Kestrova", "[General]\nPlaylistCount=2\n[Playlist1]\nPlayerCount=4\n"
                            "[Cartwall]\nPlayerCountX=5\nPlayerCountY=1\n");
    Build();
    EXPECT_FALSE(instance->GetEngine());
    // Without an engine the numbers are taken from the configuration.
    TRef<IEngineInfo> info = instance->GetEngineInfo();
    EXPECT_EQ(info->GetPlaybackControlCount(), 2);
    EXPECT_EQ(info->GetPlayerCount(0), 2);
    EXPECT_EQ(info->GetPlayerCount(1), 4) << "\"Playlist1\" is the second playlist";
    EXPECT_EQ(info->GetCartPlayerCount(), 5);

    // A client that is no engine is added first, to show that the search passes over it.
    TRef<IInterface> other = TStringsAdapter::Create();
    TRef<TFakeEngine> engine = MakeRef<TFakeEngine>(3);
    instance->GetClients()->Add(other);
    instance->GetClients()->Add(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
    EXPECT_TRUE(instance->GetEngine() == TRef<IEngine>(engine.get()));
    // Once an engine is among the clients, the information comes from it: 3 playback controls
    // instead of the configured 2.
    EXPECT_EQ(instance->GetEngineInfo()->GetPlaybackControlCount(), 3);
    instance->GetClients()->Remove(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
    instance->GetClients()->Remove(other);
}

TEST_F(InstanceDataTest, RepositoryItemsComeFromTheNamedFile) {
    WriteConfig("Kestrova",
                "[Repository]\nHookOpener=\nHookSweeper=" + folder.File("sweeper.TXT") + "\n");
    WriteBytes(folder.File("sweeper.TXT"), "#TITLE Sweeper\r\n");
    Build();
    std::string described;
    // Replaces the creator for text file items by one that only notes the title and returns null.
    // The test can then see whether an item was asked for without needing a real one.
    static_cast<TFactory*>(instance->GetFactory())->InstallCreators([&](TStandardCreators& c) {
        c.CreateTextFilePlaylistItem = [&](const TInstanceRef&, const TTextItemDescription& d) {
            described = d.Title;
            return TRef<IPlaylistItem>();
        };
    });
    // An empty entry and a missing one both give null, and the title that is still empty below
    // shows that the creator was not called for either.
    EXPECT_FALSE(instance->GetRepositoryItem(riHookOpener));
    EXPECT_FALSE(instance->GetRepositoryItem(riHookCloser));
    EXPECT_EQ(described, "");
    // The result is not looked at, because the replaced creator returns null; the noted title is
    // the proof. The file ending in capitals is recognized too.
    instance->GetRepositoryItem(riHookSweeper);
    EXPECT_EQ(described, "Sweeper");
}

TEST_F(InstanceDataTest, InitializeLoadsRemotesLogInterfacesAndDatabases) {
    // Each file describes one entry by the name of its class. Initialize creates the objects, so
    // the fakes have to be registered with the factory before it is called.
    WriteConfig("remote", "[Remote0]\nType=FakeRemote\n");
    WriteConfig("logging", "[LogInterface0]\nType=FakeLog\n");
    WriteConfig("database", "[Database0]\nType=FakeDatabase\n");
    WriteActionList("OnAirActions.kva", "on air");
    Build({[](const TInstanceRef& i) { return TRef<IModule>(New<TAlphaTestModule>(i)); },
           [](const TInstanceRef& i) { return TRef<IModule>(New<TBetaTestModule>(i)); }});
    IFactory* factory = instance->GetFactory();
    factory->RegisterClass(IRemote::IID, GetFactoryClass(TFakeRemote::Class()), 0);
    factory->RegisterClass(ILogInterface::IID, GetFactoryClass(TFakeLogInterface::Class()), 0);
    factory->RegisterClass(IDatabase::IID, GetFactoryClass(TFakeDatabase::Class()), 0);
    RegisterTestActions();
    instance->Initialize();

    ASSERT_EQ(instance->GetRemoteController()->GetCount(), 1);
    ASSERT_EQ(instance->GetLogger()->GetLogInterfaces()->GetCount(), 1);
    ASSERT_EQ(instance->GetDatabases()->GetCount(), 1);
    // Sends the command from the fake remote itself, which covers the whole way from a remote
    // through the controller to the instance.
    Supports<TFakeRemote>(instance->GetRemoteController()->GetItem(0))->Send("ON AIR");
    ASSERT_TRUE(WaitUntil([&] { return instance->GetOnAir(); }));
    EXPECT_TRUE(WaitUntil([&] { return Runs("on air") == 1; }));

    // All three are made active so that finalizing has something to deactivate.
    instance->GetDatabases()->SetActive(true);
    instance->GetRemoteController()->SetActive(true);
    instance->GetLogger()->GetLogInterfaces()->SetActive(true);
    // Drops the entries from start-up; the comparison below covers the shut-down alone.
    InstanceJournal()->Clear();
    size_t threadsBefore = ThreadCount();
    instance->Finalize();
    // Everything is deactivated before anything is freed, both times in the order database,
    // remote, log interface. The modules come last, in the reverse order of loading, so a module
    // may rely on those loaded before it until its own end.
    EXPECT_EQ(InstanceJournal()->Entries(),
              (std::vector<std::string>{"deactivate database", "deactivate remote",
                                        "deactivate log interface", "free database", "free remote",
                                        "free log interface", "finalize BetaTest",
                                        "finalize AlphaTest"}));
    // Checked without waiting, so at least some threads must have ended before Finalize returns.
    EXPECT_LT(ThreadCount(), threadsBefore) << "the queues' and the logger's threads ended";

    // The remote controller no longer reaches the instance's command handler.
    ASSERT_TRUE(WaitUntil([&] { return instance->RefCount() == 1; }));
    instance.Reset();
}

TEST_F(InstanceDataTest, NoThreadOfTheInstanceOutlivesIt) {
    size_t threadsBefore = ThreadCount();
    Build();
    instance->Initialize();
    // Shows that the instance does start threads; without this, the final check could pass for no
    // reason.
    EXPECT_GT(ThreadCount(), threadsBefore);
    instance->Finalize();
    ASSERT_TRUE(WaitUntil([&] { return instance->RefCount() == 1; }));
    // Drops the last reference, so the destructor runs here in the test's own thread.
    instance.Reset();
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }))
        << ThreadCount() << " threads, " << threadsBefore << " before";
}

// --- Command vocabulary ------------------------------------------------------------------------

TEST_F(InstanceDataTest, CommandListFollowsTheConfigurationThenTheEngine) {
    Build();
    EXPECT_EQ(instance->GetCommandList()->GetCount(), 477);
    // Both temporary lists live until the end of the whole comparison, so two different addresses
    // really mean two objects.
    EXPECT_NE(instance->GetCommandList().get(), instance->GetCommandList().get())
        << "a new list on every call";

    // The engine reports 3 playback controls, and from now on it decides the vocabulary: commands
    // exist for number 3 but not for number 4.
    TRef<TFakeEngine> engine = MakeRef<TFakeEngine>(3);
    TRef<IInterface> client(static_cast<IEngine*>(engine.get()));
    instance->GetClients()->Add(client);
    TRef<IStrings> texts = instance->GetCommandList();
    EXPECT_GE(texts->IndexOf("AUTOMATION 3 BREAK"), 0);
    // IndexOf returns a negative number for a text that is not in the list.
    EXPECT_LT(texts->IndexOf("AUTOMATION 4 BREAK"), 0);
    EXPECT_LT(texts->IndexOf("CARTWALL SHOW"), 0) << "the engine has no cart players";
    instance->GetClients()->Remove(client);
}

TEST_F(InstanceDataTest, CommandListTakesTheModulesWordsOnce) {
    // Without the cart wall 186 of the 477 standard commands fall away.
    WriteConfig("Kestrova", "[Cartwall]\nEnabled=off\n");
    Build({[](const TInstanceRef& i) {
               // "on air" is a standard command in other case, and the second module repeats a
               // word of the first. Only "MY WORD" is new.
               return TRef<IModule>(
                   New<TAlphaTestModule>(i, std::vector<std::string>{"on air", "MY WORD"}));
           },
           [](const TInstanceRef& i) {
               return TRef<IModule>(New<TBetaTestModule>(i, std::vector<std::string>{"my word"}));
           }});
    TRef<IStrings> texts = instance->GetCommandList();
    // 477 - 186 = 291 standard commands plus the one new word make 292.
    EXPECT_EQ(texts->GetCount(), 477 - 186 + 1);
    // Of several spellings the first one entered stays: the standard command before the modules'
    // words, and the first module's before the second's.
    EXPECT_EQ(texts->GetItem(texts->IndexOf("on air")), "ON AIR");
    EXPECT_EQ(texts->GetItem(texts->IndexOf("my word")), "MY WORD");
}

} // namespace
} // namespace kestrova::test
