// The database base: the connect thread stepped cycle by cycle on the manual clock, its states,
// messages and log lines, the synchronous connect, the locked wrappers and the caption.

#include "core/contracts/logger.h"
#include "core/ini_file_configuration.h"
#include "core/message_queue.h"
#include "db/base_database.h"
#include "playlist/playlist_registration.h"
#include "support/instance_fixture.h"
#include "support/message_recorder.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>

namespace kestrova::test {
namespace {

// A database whose connect, liveness check and playlists follow what the test sets.
class TScriptedBaseDatabase final : public TBaseDatabase {
    KESTROVA_CLASS(TScriptedBaseDatabase)
public:
    using TBaseDatabase::TBaseDatabase;
    // Ends up in the log lines, such as "Connecting to X", and is the caption as long as no custom
    // caption is set.
    static std::string GetClassDescription() { return "X"; }
    // The connect thread's name is built with this ID, giving "ConnectThread scripted", which the
    // thread test searches for in the process.
    std::string GetUniqueID() override { return "scripted"; }

    // Sets the text that later connects raise; an empty text lets them succeed. The lock is needed
    // because DoConnect reads the text in the connect thread while the test writes it here.
    void SetFailure(const std::string& value) {
        std::lock_guard guard(m_scriptLock);
        m_failure = value;
    }
    // Hands out a copy made under the lock, so the caller can go through it while further
    // playlists are asked for.
    std::vector<TDateTime> Slots() {
        std::lock_guard guard(m_scriptLock);
        return m_slots;
    }

    // The answer of the liveness check. A test clears it to act out a lost connection, and a
    // successful DoConnect sets it again.
    std::atomic<bool> alive{true};
    std::atomic<bool> badAllocOnce{false};
    std::atomic<bool> lookupRaises{false};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};

protected:
    bool IsConnectionAlive() override { return alive; }
    void DoConnect() override {
        // Counted before anything can raise, so failed attempts are part of the number too.
        ++connects;
        // The exchange reads and clears the flag in one step: one connect raises std::bad_alloc
        // and the one after it goes on normally.
        if (badAllocOnce.exchange(false))
            throw std::bad_alloc();
        std::string failure;
        {
            // The text is copied in a scope of its own, so the lock is already released when the
            // exception is raised below.
            std::lock_guard guard(m_scriptLock);
            failure = m_failure;
        }
        if (!failure.empty())
            throw Exception(failure);
        AddChangeFlags(cdDBOther); // replaced by the state's own flag
        // Without this, the liveness check would still answer false after a reconnect, and the
        // next cycle would see another loss.
        alive = true;
    }
    void DoDisconnect() override { ++disconnects; }
    // Notes which slot the base class worked out, then lets the base class answer. The lock covers
    // only the push, so the base code runs without it.
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) override {
        {
            std::lock_guard guard(m_scriptLock);
            m_slots.push_back(iSlot);
        }
        return TBaseDatabase::DoGetPlaylist(iSlot, iSubPlaylist);
    }
    TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) override {
        if (lookupRaises)
            throw Exception("no such file");
        return TBaseDatabase::DoReverseLookup(iFilename);
    }

private:
    // Guards m_failure and m_slots. The flags and counters above are atomics and do without it.
    std::mutex m_scriptLock;
    std::string m_failure;
    std::vector<TDateTime> m_slots;
};
KESTROVA_CLASS_IMPL(TScriptedBaseDatabase)

class BaseDatabaseTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& iFactory) override { RegisterPlaylistCreators(iFactory); }

    // The order matters: the configuration and the queue must exist before the database is created
    // and the queue's handle is added as its observer.
    void SetUp() override {
        TInstanceFixture::SetUp();
        instance->SetConfig(TIniFileConfiguration::Create(m_folder.Path()));
        m_queue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        m_queue->SetOnMessage([this](const TMessageRef& m) { m_recorder.Record(m); });
        m_database = New<TScriptedBaseDatabase>(Inst());
        m_database->AddObserver(m_queue->Handle());
        // The thread's first cycle has run and it sleeps: each step below is one cycle.
        clock.WaitUntilSettled();
    }
    // The database goes first, which ends its connect thread, so nothing posts when the queue is
    // destroyed. The queue goes before the recorder is cleared, because its callback writes into
    // the recorder.
    void TearDown() override {
        m_database = nullptr;
        m_queue.reset();
        m_recorder.Clear();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }

    // The log lines of that category so far.
    std::vector<std::string> Lines(TLogCategory category) {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            if (entry.category == category)
                lines.push_back(entry.message);
        return lines;
    }
    // Compares only the start of each line, so a test need not know what follows the database's
    // name.
    size_t LinesStartingWith(TLogCategory category, const std::string& start) {
        size_t count = 0;
        for (const std::string& line : Lines(category))
            count += line.starts_with(start) ? 1 : 0;
        return count;
    }
    // The messages of the database up to a marker posted now (delivery keeps posting order).
    std::vector<TReceived> Posted() {
        // The marker takes the same way through the queue as the real messages, so once it arrives
        // all earlier ones have been recorded. The marker itself is not in the result. Taking also
        // empties the recorder up to that point, which is why some tests call this and drop the
        // answer.
        m_database->Notify("TEST_MARKER");
        auto messages = m_recorder.TakeUpTo([](const TReceived& r) { return r.type == "TEST_MARKER"; });
        return messages;
    }
    static std::vector<std::string> Types(const std::vector<TReceived>& messages) {
        std::vector<std::string> types;
        for (const TReceived& r : messages)
            types.push_back(r.type);
        return types;
    }
    void Connect() {
        // Activating only asks for a connection; the attempt is made by the thread, which needs
        // the clock to move one cycle.
        m_database->SetActive(true);
        clock.Advance(kDatabaseConnectCycleMs);
        ASSERT_EQ(m_database->GetState(), dsConnected);
    }

    TTempFolder m_folder;
    std::unique_ptr<TDefaultMessageQueue> m_queue;
    TRecorder m_recorder;
    TRef<TScriptedBaseDatabase> m_database;
};

// With a permanent failure, each advance of one cycle must give exactly one attempt, without any
// growing delay between them.
TEST_F(BaseDatabaseTest, AFailingConnectIsLoggedAndTriedEveryCycle) {
    m_database->SetFailure("boom");
    m_database->SetActive(true);
    // SetActive returns at once with the state already changed, while no attempt has been made in
    // the caller's thread.
    EXPECT_EQ(m_database->GetState(), dsConnecting);
    EXPECT_EQ(m_database->connects, 0);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->connects, 1); // within one cycle of activation
    for (int step = 2; step <= 4; ++step) {
        clock.Advance(kDatabaseConnectCycleMs);
        EXPECT_EQ(m_database->connects, step);
    }
    // Four attempts leave one "Connecting to" line but four error lines: the start is logged once
    // per activation, each failure by itself.
    EXPECT_EQ(LinesStartingWith(lcInfo, "Connecting to X"), 1u);
    EXPECT_EQ(LinesStartingWith(lcError, "Error connecting to X: boom"), 4u);
    EXPECT_EQ(m_database->GetState(), dsConnecting);

    // Deactivating while connecting still disconnects and tells the observers.
    Posted();
    // The messages so far were taken just before, so a "DATABASE_DISCONNECTED" found below can
    // only come from this call.
    m_database->SetActive(false);
    // One call in total also shows that none of the four failed attempts ran DoDisconnect.
    EXPECT_EQ(m_database->disconnects, 1);
    EXPECT_EQ(m_database->GetState(), dsDisconnected);
    auto types = Types(Posted());
    EXPECT_NE(std::find(types.begin(), types.end(), "DATABASE_DISCONNECTED"), types.end());
    // A further cycle must leave the count at 4, since an inactive database is not connected
    // again.
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->connects, 4);
}

TEST_F(BaseDatabaseTest, ASuccessfulConnectIsToldWithTheStateFlagAlone) {
    m_database->SetActive(true);
    Posted();
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->GetState(), dsConnected);
    auto messages = Posted();
    // The whole list is compared, so the order counts as well: first the connected message, then
    // the change.
    ASSERT_EQ(Types(messages), (std::vector<std::string>{"DATABASE_CONNECTED", "DATABASE_CHANGE"}));
    // DoConnect added cdDBOther, yet the change message carries a single value equal to cdDBState,
    // so the hook's flag must not show up in it.
    ASSERT_EQ(messages[1].data.size(), 1u);
    EXPECT_EQ(messages[1].data[0].AsLongWord(), cdDBState);
    EXPECT_EQ(LinesStartingWith(lcInfo, "Connected to X"), 1u);
}

TEST_F(BaseDatabaseTest, ALostConnectionIsToldAndTriedAgainInTheSameCycle) {
    Connect();
    Posted();
    m_database->alive = false;
    // Taken after the first connect, so the comparison below counts only the attempts made since
    // the loss.
    const int before = m_database->connects;
    clock.Advance(kDatabaseConnectCycleMs);
    // One cycle does both: the liveness check answers false, the loss is told, and DoConnect runs
    // and sets alive again.
    EXPECT_EQ(m_database->connects, before + 1);
    auto types = Types(Posted());
    EXPECT_NE(std::find(types.begin(), types.end(), "DATABASE_DISCONNECTED"), types.end());
    EXPECT_EQ(LinesStartingWith(lcError, "Lost connection to X: connection lost"), 1u);
    // The state is back to connected by the end of the cycle, so it cannot show the loss; only the
    // message and the log line do.
    EXPECT_EQ(m_database->GetState(), dsConnected);
}

TEST_F(BaseDatabaseTest, SetActiveSync) {
    // Disabled.
    m_database->SetEnabled(false);
    const std::string disabled = "Cannot connect to database because connection is disabled.";
    try {
        // A disabled database is refused before DoConnect is reached, so the connect count stays
        // 0. The reason is both raised and kept as the error message.
        m_database->SetActiveSync();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), disabled);
    }
    EXPECT_EQ(m_database->GetState(), dsDisconnected);
    EXPECT_EQ(m_database->GetErrorMessage(), disabled);
    EXPECT_EQ(m_database->connects, 0);

    // A failing connect.
    m_database->SetEnabled(true);
    m_database->SetFailure("refused");
    EXPECT_THROW(m_database->SetActiveSync(), Exception);
    EXPECT_EQ(m_database->GetErrorMessage(), "refused");
    // A failed synchronous connect also takes the activation back. Left active, the thread would
    // go on trying, as it does after SetActive.
    EXPECT_EQ(m_database->GetState(), dsDisconnected);
    EXPECT_FALSE(m_database->GetActive());

    // A successful one: connected at once, without the thread's "Connecting to" line.
    m_database->SetFailure("");
    Posted();
    // The clock is not advanced here: the connect runs inside the call and the state is final when
    // it returns.
    m_database->SetActiveSync();
    EXPECT_EQ(m_database->GetState(), dsConnected);
    EXPECT_TRUE(m_database->GetActive());
    auto types = Types(Posted());
    EXPECT_NE(std::find(types.begin(), types.end(), "DATABASE_CONNECTED"), types.end());
    EXPECT_EQ(LinesStartingWith(lcInfo, "Connecting to"), 0u);
    EXPECT_EQ(m_database->GetErrorMessage(), "refused"); // a success keeps the last failure

    // Already active, in any state: nothing.
    const int connects = m_database->connects;
    m_database->SetActiveSync();
    m_database->alive = false;
    m_database->SetFailure("down");
    // The loss and the new failure fall into one cycle: the check answers false, the single
    // attempt raises "down", and the database stays active in dsConnecting.
    clock.Advance(kDatabaseConnectCycleMs);
    ASSERT_EQ(m_database->GetState(), dsConnecting);
    const int afterCycle = m_database->connects;
    // Plus one is the cycle's attempt alone, so the SetActiveSync call made while connected added
    // none.
    EXPECT_EQ(afterCycle, connects + 1);
    // Still active though not connected, so this call neither tries a connect nor raises "down".
    m_database->SetActiveSync();
    EXPECT_EQ(m_database->connects, afterCycle);
    EXPECT_EQ(m_database->GetState(), dsConnecting);
}

TEST_F(BaseDatabaseTest, LockedWrappersRefuseWhileNotConnected) {
    TRef<IDatabase> database(m_database.get());
    // Calls that must raise while there is no connection. Null and dummy arguments will do,
    // because the state is checked before they matter.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"SearchItems", [&] { database->SearchItems("a", nullptr); }},
        {"CreatePlaylistItem", [&] { database->CreatePlaylistItem("1"); }},
        {"SavePlaylistItem", [&] { database->SavePlaylistItem(nullptr); }},
        {"GetPlaylist", [&] { database->GetPlaylist(TDateTime(46083.0), 0); }},
        {"GetCurrentPlaylist", [&] { database->GetCurrentPlaylist(0); }},
        {"GetNextPlaylist", [&] { database->GetNextPlaylist(0); }},
        {"GetPlaylistByID", [&] { database->GetPlaylistByID("1"); }},
        {"ExecuteSQL", [&] { database->ExecuteSQL("SELECT 1"); }},
        {"FillDatabaseTree", [&] { database->FillDatabaseTree(nullptr, 0, TDatabaseNodeData{}); }},
    };
    for (TDatabaseState state : {dsDisconnected, dsConnecting}) {
        if (state == dsConnecting) {
            // The failure is set before activating, so that any attempt fails and the state
            // remains dsConnecting for the whole pass.
            m_database->SetFailure("boom");
            m_database->SetActive(true);
        }
        ASSERT_EQ(m_database->GetState(), state);
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Not connected.");
            }
        }
        // The look-up is the exception among the wrappers: without a connection it answers null
        // instead of raising.
        EXPECT_EQ(database->ReverseLookup("/a.mp3"), nullptr);
    }

    // Connected: the hooks answer; a look-up that raises answers none.
    m_database->SetFailure("");
    // The database is still active from the second pass, so clearing the failure and running one
    // cycle is enough to connect.
    clock.Advance(kDatabaseConnectCycleMs);
    ASSERT_EQ(m_database->GetState(), dsConnected);
    EXPECT_TRUE(database->GetPlaylistByID("1"));
    TRef<IDatabaseSearchHandler> search = database->SearchItems("a", nullptr);
    ASSERT_TRUE(search);
    // The base class answers a search with a handler that is present but already idle, so a caller
    // need not test for null.
    EXPECT_FALSE(search->IsActive());
    m_database->lookupRaises = true;
    EXPECT_EQ(database->ReverseLookup("/a.mp3"), nullptr);
    try {
        database->CreatePlaylistItem("1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Being connected moves the error on from "Not connected." to that of the base class's
        // hook, which this class does not override.
        EXPECT_EQ(e.Message(), "not implemented");
    }
    TRef<IStrings> subPlaylists = database->GetSubPlaylists();
    ASSERT_EQ(subPlaylists->GetCount(), 1);
    EXPECT_EQ(subPlaylists->GetItem(0), "Master Playlist");
    EXPECT_EQ(subPlaylists->GetData(0), 3600u);
    EXPECT_EQ(database->GetID(), "TScriptedBaseDatabase");
}

TEST_F(BaseDatabaseTest, TheNextPlaylistIsThatOfTheNextHourByTheClock) {
    Connect();
    // From 08:00:05 (after the connect's cycle) to 23:30.
    clock.Advance(static_cast<int64_t>(15.5 * 3600 * 1000) - kDatabaseConnectCycleMs);
    m_database->GetNextPlaylist(0);
    auto slots = m_database->Slots();
    ASSERT_EQ(slots.size(), 1u);
    // Asked at 23:30 on day 46083, the slot is 00:30 on day 46084: one hour is added, the minutes
    // are kept and the date rolls over. A date counts in days, so half an hour is 0.5 / 24 and the
    // tolerance is one millisecond.
    EXPECT_NEAR(slots[0].Value, 46084.0 + 0.5 / 24, 1.0 / 86400000);
}

TEST_F(BaseDatabaseTest, AnEmptyCustomCaptionIsNotWritten) {
    TRef<IConfiguration> config = instance->GetConfig();
    m_database->SaveConfig("database", "Database0");
    // Getting the default back proves that the key is absent; a key written with an empty value
    // could not be told from that with an empty default.
    EXPECT_EQ(config->ReadString("database", "Database0", "CustomCaption", "<none>"), "<none>");
    EXPECT_EQ(m_database->GetCaption(), "X");

    m_database->SetCustomCaption("Music");
    EXPECT_EQ(m_database->GetCaption(), "Music");
    m_database->SaveConfig("database", "Database0");
    EXPECT_EQ(config->ReadString("database", "Database0", "CustomCaption", ""), "Music");
    // A second database reads the same section, so the caption must come from the configuration
    // and not from the first object.
    auto other = New<TScriptedBaseDatabase>(Inst());
    other->LoadConfig("database", "Database0");
    EXPECT_EQ(other->GetCustomCaption(), "Music");
}

TEST_F(BaseDatabaseTest, AnythingAHookRaisesInTheThreadIsLoggedAndTheNextCycleRuns) {
    m_database->badAllocOnce = true;
    m_database->SetActive(true);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(m_database->connects, 1);
    // This line has a wording of its own, unlike "Error connecting to X", which is used for
    // failures raised as Exception.
    EXPECT_EQ(LinesStartingWith(lcError, "Error in the connect thread of X: std::bad_alloc"), 1u);
    EXPECT_EQ(m_database->GetState(), dsConnecting);
    clock.Advance(kDatabaseConnectCycleMs);
    // The flag was used up by the first attempt, so this one succeeds. It could not run at all if
    // the exception had ended the thread.
    EXPECT_EQ(m_database->connects, 2);
    EXPECT_EQ(m_database->GetState(), dsConnected);
}

// The threads of this process whose kernel name is name (cut to 15 characters).
size_t BaseDatabaseThreadsNamed(const std::string& name) {
    size_t count = 0;
    // Linux lists each thread of the process as a directory here, with its name in the file comm.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        // The kernel keeps 15 characters of a thread name, so "ConnectThread scripted" is compared
        // as "ConnectThread s".
        count += line == name.substr(0, 15) ? 1 : 0;
    }
    return count;
}

TEST_F(BaseDatabaseTest, ReleasingTheDatabaseEndsItsThread) {
    ASSERT_NE(m_database->ConnectThread(), nullptr);
    EXPECT_EQ(m_database->ConnectThread()->Name(), "ConnectThread scripted");
    Connect();
    // Shows that the helper does find the thread while it lives, without which the 0 below would
    // prove nothing.
    EXPECT_EQ(BaseDatabaseThreadsNamed("ConnectThread scripted"), 1u);
    m_database = nullptr;
    // The thread is joined before the object goes.
    EXPECT_EQ(BaseDatabaseThreadsNamed("ConnectThread scripted"), 0u);
}

} // namespace
} // namespace kestrova::test
