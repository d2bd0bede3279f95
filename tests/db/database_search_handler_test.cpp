// The search handler: items made in its own thread from the IDs and appended to the result
// playlist in batches of ten, "SEARCH_DONE" at the end whichever way it ended, a failing item
// that ends the search, a release that stops it after the item in hand, IsActive read from
// another thread, and the handler over the rows of a SQLite query.

#include "core/config_object.h"
#include "core/contracts/logger.h"
#include "core/message_queue.h"
#include "core/strings_adapter.h"
#include "db/database_search_handler.h"
#include "db/db_types.h"
#include "db_test_support.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/playlist_registration.h"
#include "support/database_stub.h"
#include "support/instance_fixture.h"
#include "support/message_recorder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

// A result playlist that notes the size of every batch appended to it.
class TSearchBatchPlaylist final : public TPlaylist {
    KESTROVA_CLASS(TSearchBatchPlaylist)
public:
    using TPlaylist::TPlaylist;
    void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) override {
        // The size is taken up front, and the batch is noted only after the base class has
        // appended it. A test that sees a batch in the list can thus rely on its items being in
        // the playlist.
        const int32_t size = iValue->GetCount();
        TPlaylist::Append(iValue, iWithMetadata);
        // Append is called in the search thread while the test reads the batches from its own.
        std::lock_guard guard(m_lock);
        m_batches.push_back(size);
    }
    std::vector<int32_t> Batches() {
        std::lock_guard guard(m_lock);
        return m_batches;
    }

private:
    std::mutex m_lock;
    std::vector<int32_t> m_batches;
};
KESTROVA_CLASS_IMPL(TSearchBatchPlaylist)

// A database whose items are dummies titled after their IDs; an ID starting with "unknown"
// fails as a missing record does. Before making an item it calls the test's hook.
class TSearchDoubleDatabase final : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TSearchDoubleDatabase)
public:
    using TConfigObject::TConfigObject;
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return "KestrovaDB:SEARCH"; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override {
        // Counts from 1 and includes the calls that fail, so the number equals the position of the
        // ID being worked on.
        const int32_t call = ++calls;
        // Runs in the search thread before the item exists, so a hook that blocks holds the search
        // at that item.
        if (beforeItem)
            beforeItem(call);
        // The exception leaves through the handler's thread, whose log line must carry this text.
        if (iID.starts_with("unknown"))
            throw EInvalidItem("Invalid item ID: " + iID);
        auto item = New<TDummyPlaylistItem>(Instance());
        // The title repeats the ID, so the titles of the result show which IDs arrived and in
        // which order.
        item->SetTitle(iID);
        return TRef<IPlaylistItem>(item.get());
    }

    // Atomic because the test polls it while the search thread counts.
    std::atomic<int32_t> calls{0};
    // Not guarded by a lock, so it has to be set before the handler is started.
    std::function<void(int32_t)> beforeItem;
};
KESTROVA_CLASS_IMPL(TSearchDoubleDatabase)

// The threads of this process whose name is iName.
int SearchThreadsNamed(const std::string& iName) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    // The answer -1 cannot be mistaken for a real count, not even for 0 threads.
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        // Leaves out "." and "..", which are not threads.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // The full name can be compared: "SearchThread" has 12 characters and fits into the 15
        // that Linux keeps.
        count += name == iName ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

// Makes the IDs "1" to iCount. Positions start at 1, so the default of 0 matches none;
// SearchIDs(25, 13) puts "unknown13" between "12" and "14".
TRef<IStrings> SearchIDs(int32_t iCount, int32_t iUnknownAt = 0) {
    TRef<IStrings> ids = TStringsAdapter::Create();
    for (int32_t i = 1; i <= iCount; ++i)
        ids->Add(i == iUnknownAt ? "unknown" + std::to_string(i) : std::to_string(i));
    return ids;
}

class DatabaseSearchHandlerTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& iFactory) override { RegisterPlaylistCreators(iFactory); }
    void SetUp() override {
        TInstanceFixture::SetUp();
        m_queue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        m_queue->SetOnMessage([this](const TMessageRef& m) { m_recorder.Record(m); });
        database = New<TSearchDoubleDatabase>(Inst());
        result = New<TSearchBatchPlaylist>(Inst());
    }
    // The queue is destroyed before the recorder is cleared, since its callback writes into the
    // recorder. Handlers belong to the tests and are gone by now, together with their threads.
    void TearDown() override {
        database = nullptr;
        result = nullptr;
        m_queue.reset();
        m_recorder.Clear();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }
    TRef<TDatabaseSearchHandler> Start(const TRef<IStrings>& iIDs) {
        auto handler = New<TDatabaseSearchHandler>(Inst(), TRef<IPlaylist>(result.get()),
                                                   TRef<IDatabase>(database.get()), iIDs);
        handler->AddObserver(m_queue->Handle());
        return handler;
    }
    // The handler's messages until "SEARCH_DONE" (a failure when none comes).
    std::vector<std::string> MessagesUntilDone() {
        // The closing "SEARCH_DONE" is not part of the answer. An empty list therefore means that
        // it came and that nothing came before it.
        std::vector<std::string> types;
        for (const TReceived& r :
             m_recorder.TakeUpTo([](const TReceived& r) { return r.type == "SEARCH_DONE"; }))
            types.push_back(r.type);
        return types;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < result->GetCount(); ++i)
            titles.push_back(result->GetItem(i)->GetTitle());
        return titles;
    }
    // Reads the whole log of the instance, which keeps growing through a test, so callers compare
    // against an earlier count.
    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            if (entry.category == lcError)
                lines.push_back(entry.message);
        return lines;
    }

    std::unique_ptr<TDefaultMessageQueue> m_queue;
    TRecorder m_recorder;
    TRef<TSearchDoubleDatabase> database;
    TRef<TSearchBatchPlaylist> result;
};

TEST_F(DatabaseSearchHandlerTest, ItemsArriveInBatchesOfTenAndTheEndIsTold) {
    struct TCase {
        std::string Name;
        int32_t Count;
        int32_t UnknownAt;
        std::vector<int32_t> Batches;
        int32_t Items;
        std::string Error;
    };
    // Full batches go out at ten items, and what remains goes out at the end even if it is
    // nothing: 25 IDs give 10, 10, 5, ten give 10, 0 and none give a single 0. With the 13th
    // unknown, items 11 and 12 were made but wait in an unfinished batch, which is dropped, so 10
    // items remain.
    const std::vector<TCase> cases = {
        {"25 IDs", 25, 0, {10, 10, 5}, 25, ""},
        {"no ID", 0, 0, {0}, 0, ""},
        {"the 13th unknown",
         25,
         13,
         {10},
         10,
         "Error searching database KestrovaDB:SEARCH: Invalid item ID: unknown13"},
        {"exactly ten", 10, 0, {10, 0}, 10, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Earlier cases may have logged errors already; only the lines after this position belong
        // to the present one.
        const size_t errorsBefore = ErrorLines().size();
        TRef<TDatabaseSearchHandler> handler = Start(SearchIDs(c.Count, c.UnknownAt));
        EXPECT_EQ(MessagesUntilDone(), std::vector<std::string>{});
        // Once "SEARCH_DONE" has been delivered, the handler must already count as idle.
        EXPECT_FALSE(handler->IsActive());
        EXPECT_EQ(result->Batches(), c.Batches);
        EXPECT_EQ(result->GetCount(), c.Items);
        std::vector<std::string> expected;
        for (int32_t i = 1; i <= c.Items; ++i)
            expected.push_back(std::to_string(i));
        EXPECT_EQ(Titles(), expected);
        const std::vector<std::string> errors = ErrorLines();
        EXPECT_EQ(std::vector<std::string>(
                      errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors.end()),
                  c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
        // Only one "SEARCH_DONE": the next message of the handler is the marker.
        handler->Notify("TEST_MARKER");
        std::vector<std::string> after;
        for (const TReceived& r :
             m_recorder.TakeUpTo([](const TReceived& r) { return r.type == "TEST_MARKER"; }))
            after.push_back(r.type);
        EXPECT_EQ(after, std::vector<std::string>{});
        // The handler is released before its playlist is replaced. The new playlist is needed
        // because batches and items would otherwise add up over the cases.
        handler = nullptr;
        result = New<TSearchBatchPlaylist>(Inst());
    }
}

TEST_F(DatabaseSearchHandlerTest, ReleasingTheHandlerStopsAfterTheItemInHand) {
    // A baseline, so that the check after the release does not depend on other threads of that
    // name.
    const int threadsBefore = SearchThreadsNamed("SearchThread");
    // A plain pointer, since a counted reference held by the hook would keep the handler alive and
    // the release below would not end it. It is atomic because the hook reads it in the search
    // thread.
    std::atomic<TDatabaseSearchHandler*> running{nullptr};
    // The first item of the second batch is in hand until the release has asked the thread to
    // end.
    database->beforeItem = [&](int32_t call) {
        // Call 11 is the first after a full batch of ten. The hook also waits while the pointer is
        // still null, as the thread may get here before Start has returned.
        if (call == 11) {
            EXPECT_TRUE(WaitUntil(
                [&] { return running.load() && running.load()->SearchThread()->Terminated(); },
                20000));
        }
    };
    TRef<TDatabaseSearchHandler> handler = Start(SearchIDs(1000));
    running = handler.get();
    // From here on the search thread is held in call 11: the first batch is appended and 989 IDs
    // are left.
    ASSERT_TRUE(WaitUntil([&] { return database->calls.load() >= 11; }, 20000));
    EXPECT_EQ(result->Batches(), std::vector<int32_t>{10});
    EXPECT_TRUE(handler->IsActive());
    // The release sets Terminated, which lets the hook return, and then waits for the thread.
    // Waiting without asking first would leave the hook blocked until its timeout.
    handler = nullptr; // ends the thread and waits for it
    EXPECT_EQ(SearchThreadsNamed("SearchThread"), threadsBefore);
    // Exactly 11, so the request to end is looked at between two items and item 12 is not begun.
    EXPECT_EQ(database->calls.load(), 11);
    // Item 11 was in hand: it is appended, nothing after it is made.
    EXPECT_EQ(result->Batches(), (std::vector<int32_t>{10, 1}));
    // An early end is told like a normal one, and the message still arrives although the handler
    // is already gone.
    EXPECT_EQ(MessagesUntilDone(), std::vector<std::string>{});
}

TEST_F(DatabaseSearchHandlerTest, IsActiveIsReadFromAnotherThreadWhileTheSearchRuns) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    TRef<TDatabaseSearchHandler> handler = Start(SearchIDs(300));
    // The reader holds no reference. It is joined before the handler goes out of scope, so the
    // pointer stays valid for as long as it is used.
    TDatabaseSearchHandler* raw = handler.get();
    std::thread reader([&] {
        // Ends by either way: when the search is seen to be idle, or when the test sets stop.
        while (!stop) {
            if (!raw->IsActive())
                break;
            ++reads;
        }
    });
    EXPECT_EQ(MessagesUntilDone(), std::vector<std::string>{});
    stop = true;
    reader.join();
    EXPECT_FALSE(handler->IsActive());
    EXPECT_EQ(result->GetCount(), 300);
}

TEST_F(DatabaseSearchHandlerTest, TheSQLHandlerReadsColumnOneOfEveryRow) {
    TMusicDBFile file;
    TRef<ISQLConnection> connection = file.Open();
    // The second column holds "x" in each row, so reading the wrong column would show in the
    // titles.
    connection->ExecutePlain("CREATE TABLE hits (id TEXT, other TEXT)");
    for (int i = 1; i <= 12; ++i)
        connection->ExecutePlain("INSERT INTO hits VALUES ('" + std::to_string(i) + "', 'x')");
    TRef<ISQLResultSet> rows =
        connection->PrepareStatement("SELECT id, other FROM hits ORDER BY rowid")->ExecuteQuery();
    auto handler = New<TSQLDatabaseSearchHandler>(Inst(), TRef<IPlaylist>(result.get()),
                                                  TRef<IDatabase>(database.get()), rows);
    handler->AddObserver(m_queue->Handle());
    EXPECT_EQ(MessagesUntilDone(), std::vector<std::string>{});
    // Twelve rows follow the same batching as a list of IDs: ten, then the remaining two.
    EXPECT_EQ(result->Batches(), (std::vector<int32_t>{10, 2}));
    EXPECT_EQ(Titles().back(), "12");

    // A result set that fails reaches the caller, before any handler exists.
    TRef<ISQLResultSet> broken =
        connection->PrepareStatement("SELECT id FROM hits ORDER BY rowid")->ExecuteQuery();
    // The query was prepared while the table existed, so the failure appears only when the
    // constructor works with the rows. It is raised there, in the caller's thread, and not in a
    // search thread, where it could only be logged.
    connection->ExecutePlain("DROP TABLE hits");
    EXPECT_ANY_THROW(New<TSQLDatabaseSearchHandler>(Inst(), TRef<IPlaylist>(result.get()),
                                                    TRef<IDatabase>(database.get()), broken));
}

} // namespace
} // namespace kestrova::test
