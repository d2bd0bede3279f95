/*
 * Sends requests, each a method, a URL, a station and an optional upload document, through a
 * backend on a real SQLite database file and checks the answers, the errors and the rows left
 * behind. The fixture puts a recording connection between backend and file, so a test can tell
 * whether a refused request reached the database at all. Stored rows are read with the sqlite3
 * tool, a separate process that sees only committed data. Most tests go through the fixture's
 * request helper, which also checks that no transaction is left open; the two-thread test calls
 * the backend directly.
 */
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/sqlite_db_backend.h"
#include "db_test_support.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova {
namespace {

using test::SQLiteTool;
using test::TMusicDBFile;
using test::TRecordingSQLConnection;

class SQLDBRequestTest : public ::testing::Test {
protected:
    // Needs the sqlite3 tool. The recorder wraps the opened connection and is handed to the
    // backend as its connection, so both members refer to the same object.
    void SetUp() override {
        KESTROVA_REQUIRE_TOOL("sqlite3");
        m_recorder = MakeRef<TRecordingSQLConnection>(m_file.Open());
        m_backend =
            New<TSQLiteDBBackend>(TInstanceRef(m_instance), "", TRef<ISQLConnection>(m_recorder));
        // Drops whatever was recorded while the backend was constructed. Without this, a test that
        // expects no statements could fail on setup traffic.
        m_recorder->Clear();
    }

    // Passes no permissions and no parameters. When ProcessRequest throws, the transaction check
    // below is never reached, so tests of failing requests have to repeat it themselves.
    TRef<IPersistentStorage> Request(const std::string& method, const std::string& url,
                                     const TRef<IPersistentStorage>& upload = nullptr,
                                     const std::string& station = "1") {
        TRef<IPersistentStorage> answer =
            m_backend->ProcessRequest(method, url, station, nullptr, upload, nullptr);
        // Between requests nothing is open, so another process can write at once.
        EXPECT_FALSE(m_backend->GetConnection()->InTransaction()) << method << " " << url;
        return answer;
    }

    // Builds an upload object whose members are all strings, in the order given.
    static TRef<IPersistentObject>
    RequestObject(std::initializer_list<std::pair<const char*, const char*>> members) {
        TRef<IPersistentObject> object = CreatePersistentObject();
        for (const auto& [name, value] : members)
            object->SetString(name, value);
        return object;
    }

    // Runs SQL in another process on the same file. A failing exit code is reported with EXPECT,
    // so the output is still returned and the test goes on.
    std::string Tool(const std::string& sql) {
        test::TToolResult result = SQLiteTool(m_file.Path(), sql);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output;
    }

    // Members are destroyed in reverse order, so the backend and the recorder give up their
    // references before the instance and the file go.
    TMusicDBFile m_file;
    TRef<test::TTestInstance> m_instance = test::NewTestInstance();
    TRef<TRecordingSQLConnection> m_recorder;
    TRef<TSQLiteDBBackend> m_backend;
};

TEST_F(SQLDBRequestTest, BadRequestsRaiseTheirErrors) {
    struct TCase {
        const char* Method;
        const char* URL;
        TRef<IPersistentStorage> Upload;
        std::string Message;
    };
    // Lower-case "get" is refused like an unknown method, so methods are matched with their case.
    // DELETE on /config/ shows that a known path with a method it does not serve is reported as an
    // invalid document.
    const std::vector<TCase> cases = {
        {"get", "/config/", nullptr, "Invalid method: get"},
        {"PATCH", "/config/", nullptr, "Invalid method: PATCH"},
        {"GET", "/nothing", nullptr, "Invalid document: /nothing"},
        {"DELETE", "/config/", nullptr, "Invalid document: /config/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.URL);
        try {
            Request(c.Method, c.URL, c.Upload);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const EInvalidRequest& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // Holds for all four requests together, because the recorder was last cleared in SetUp.
    EXPECT_TRUE(m_recorder->Statements().empty());
}

TEST_F(SQLDBRequestTest, UploadDocumentsOfTheWrongKindAreRefused) {
    struct TCase {
        TRef<IPersistentStorage> Upload;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {nullptr, "Missing upload document"},
        {CreatePersistentArray(), "Invalid upload document type"},
        {CreatePersistentString("Name"), "Invalid upload document type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        // PUT addresses one station, POST the collection. No station exists here, yet PUT must
        // still complain about the upload and not about the missing row.
        for (const char* method : {"PUT", "POST"}) {
            try {
                Request(method, std::string(method) == "PUT" ? "/stations/1" : "/stations/",
                        c.Upload);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidRequest&) {
                // Handlers are tried in order, so the narrower class comes first: an upload error
                // must not arrive as the class used for bad methods and URLs.
                ADD_FAILURE() << "wrong class";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
    }
    EXPECT_EQ(Tool("SELECT count(*) FROM stations"), "0\n");
}

TEST_F(SQLDBRequestTest, AStationThatIsNoNumberFailsBeforeAnyStatement) {
    try {
        // The URL itself is valid, so only the station text can cause the error.
        Request("GET", "/config/schemaversion", nullptr, "x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
    EXPECT_TRUE(m_recorder->Statements().empty());
}

TEST_F(SQLDBRequestTest, ConfigValuesReadAndWrite) {
    TRef<IPersistentStorage> version = Request("GET", "/config/schemaversion");
    ASSERT_EQ(version->GetType(), ptString);
    EXPECT_EQ(version->AsString()->GetValue(), "19");

    // An unknown name is no error: it answers with an empty string.
    TRef<IPersistentStorage> missing = Request("GET", "/config/nothere");
    ASSERT_EQ(missing->GetType(), ptString);
    EXPECT_EQ(missing->AsString()->GetValue(), "");

    EXPECT_EQ(Request("POST", "/config", RequestObject({{"A", "1"}, {"B", "2"}}))->GetType(),
              ptNull);
    Request("POST", "/config", RequestObject({{"A", "3"}}));
    EXPECT_EQ(Tool("SELECT name, value FROM config WHERE name IN ('A','B')"), "A|3\n");

    TRef<IPersistentObject> all = Request("GET", "/config/")->AsObject();
    EXPECT_EQ(all->GetCount(), 3);
    EXPECT_EQ(all->FindString("dbid", ""), m_file.DatabaseID());
    EXPECT_EQ(all->FindString("schemaversion", ""), "19");
    EXPECT_EQ(all->FindString("A", ""), "3");

    // A name is data, never SQL.
    Request("POST", "/config", RequestObject({{"x'); DROP TABLE config; --", "y"}}));
    // The name has to survive the lookup as well as the insert, and the answer "y" also shows that
    // the table still exists.
    EXPECT_EQ(Request("GET", "/config/x'); DROP TABLE config; --")->AsString()->GetValue(), "y");
}

TEST_F(SQLDBRequestTest, StationsAreCreatedListedRenamedAndDeleted) {
    TRef<IPersistentObject> first =
        Request("POST", "/stations/", RequestObject({{"Name", "One"}}))->AsObject();
    TRef<IPersistentObject> second =
        Request("POST", "/stations/", RequestObject({{"Name", "Two"}}))->AsObject();
    EXPECT_EQ(first->AsJSon(false, false), R"({"_id":"1","Name":"One"})");
    EXPECT_EQ(second->AsJSon(false, false), R"({"_id":"2","Name":"Two"})");
    // Another process sees the row as soon as the request returned.
    EXPECT_EQ(Tool("SELECT idx, name FROM stations ORDER BY idx"), "1|One\n2|Two\n");

    // The extra path segment after the ID is ignored, and only station 2 is renamed.
    Request("PUT", "/stations/2/extra", RequestObject({{"Name", "Zwei"}}));
    EXPECT_EQ(Request("GET", "/stations/")->AsJSon(false, false),
              R"([{"_id":"1","Name":"One"},{"_id":"2","Name":"Zwei"}])");

    // Gives both stations one row in each of five dependent tables, so the delete has something to
    // remove and something to spare.
    for (int station : {1, 2})
        Tool("INSERT INTO folder_config VALUES (" + std::to_string(station) +
             ", 1, 'n', 'v');"
             "INSERT INTO template_assignment VALUES (" +
             std::to_string(station) +
             ", 0, 1, 0, 1);"
             "INSERT INTO playlist_attributes (station) VALUES (" +
             std::to_string(station) +
             ");"
             "INSERT INTO playlist (station, subplaylist, slot, pos) VALUES (" +
             std::to_string(station) +
             ", 0, '2026-01-01 10:00:00', 0);"
             "INSERT INTO item_restrictions VALUES (5, " +
             std::to_string(station) + ", '0-23');");
    Request("DELETE", "/stations/2");
    // Each column lists the stations left in one table. A table the delete missed would show both
    // stations, and one it emptied too far would show nothing.
    EXPECT_EQ(Tool("SELECT (SELECT group_concat(station) FROM folder_config),"
                   "(SELECT group_concat(station) FROM template_assignment),"
                   "(SELECT group_concat(station) FROM playlist_attributes),"
                   "(SELECT group_concat(station) FROM playlist),"
                   "(SELECT group_concat(station) FROM item_restrictions),"
                   "(SELECT group_concat(idx) FROM stations)"),
              "1|1|1|1|1|1\n");
}

TEST_F(SQLDBRequestTest, ParametersAndPermissionsMayBeMissing) {
    // An empty parameter list and a permissions object must give the same answer as null for both.
    TRef<IStrings> empty = TStringsAdapter::Create();
    TRef<IPersistentStorage> withAll =
        m_backend->ProcessRequest("GET", "/config/schemaversion", "1",
                                  TRef<IDBPermissions>(new TDummyPermissions()), nullptr, empty);
    TRef<IPersistentStorage> withNone =
        m_backend->ProcessRequest("GET", "/config/schemaversion", "1", nullptr, nullptr, nullptr);
    EXPECT_EQ(withNone->AsJSon(false, false), withAll->AsJSon(false, false));
}

TEST_F(SQLDBRequestTest, FailedRequestsLeaveNothingOpenAndTheFileWritable) {
    EXPECT_THROW(Request("PUT", "/stations/1"), Exception);
    EXPECT_FALSE(m_backend->GetConnection()->InTransaction());
    EXPECT_THROW(Request("GET", "/nothing"), EInvalidRequest);
    EXPECT_FALSE(m_backend->GetConnection()->InTransaction());
    // 99999999999 is above 2147483647, the largest signed 32-bit value, and must fail as a
    // conversion error, not be cut down to some other station's number.
    EXPECT_THROW(Request("PUT", "/stations/99999999999", RequestObject({{"Name", "x"}})),
                 EConvertError);
    EXPECT_FALSE(m_backend->GetConnection()->InTransaction());
    // Calls the tool directly to keep the whole result, since the output is also searched for a
    // lock message.
    test::TToolResult write =
        SQLiteTool(m_file.Path(), "INSERT INTO stations (name) VALUES ('tool')");
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_EQ(write.output.find("locked"), std::string::npos) << write.output;
}

TEST_F(SQLDBRequestTest, AFailingStatementInsideABracketRollsTheWholeRequestBack) {
    Request("POST", "/stations/", RequestObject({{"Name", "One"}}));
    Request("POST", "/stations/", RequestObject({{"Name", "Two"}}));
    // The rows give the first two deletes something to lose, and the dropped table makes the third
    // one fail.
    Tool("INSERT INTO folder_config VALUES (2, 1, 'n', 'v'); INSERT INTO template_assignment "
         "VALUES (2, 0, 1, 0, 1);"
         "DROP TABLE playlist_attributes");
    // The dump holds the schema and all rows as SQL text, so comparing it before and after covers
    // every table at once.
    std::string before = Tool(".dump");
    // The third statement of the station delete fails: the two before it must not stay.
    try {
        Request("DELETE", "/stations/2");
        FAIL() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_EQ(e.Message(), "no such table: playlist_attributes");
    }
    EXPECT_EQ(Tool(".dump"), before);
    // The lock went with the request: the next one runs.
    Request("PUT", "/stations/2", RequestObject({{"Name", "Zwei"}}));
    EXPECT_EQ(Tool("SELECT name FROM stations WHERE idx=2"), "Zwei\n");
}

TEST_F(SQLDBRequestTest, RequestsFromTwoThreadsRunOneAfterTheOther) {
    constexpr int kRequestsPerThread = 1000;
    // Durability is not the point here: without waiting for the disk the run stays short.
    m_backend = New<TSQLiteDBBackend>(TInstanceRef(m_instance), "OFF", m_file.Open());
    // Both threads count here, hence the atomic.
    std::atomic<int> failures{0};
    // Goes to the backend directly: the check in Request could run while the other thread has a
    // transaction open on the shared connection.
    auto send = [&](const std::string& name) {
        for (int i = 0; i < kRequestsPerThread; ++i) {
            try {
                // Even rounds write their number and odd rounds read it back: round 4 stores "4",
                // round 5 must read "4". Each thread uses only its own name.
                if (i % 2 == 0) {
                    TRef<IPersistentObject> upload = CreatePersistentObject();
                    upload->SetString(name, std::to_string(i));
                    m_backend->ProcessRequest("POST", "/config", "1", nullptr, upload, nullptr);
                } else if (m_backend
                               ->ProcessRequest("GET", "/config/" + name, "1", nullptr, nullptr,
                                                nullptr)
                               ->AsString()
                               ->GetValue() != std::to_string(i - 1)) {
                    ++failures;
                }
            } catch (const std::exception&) {
                // An exception that leaves a thread's function ends the whole program through
                // std::terminate, so it is counted instead.
                ++failures;
            }
        }
    };
    std::thread first(send, "first");
    std::thread second(send, "second");
    // Both joins come before the count is read, and destroying a thread that was not joined would
    // also terminate the program.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // 998 is the last even round below 1000. Both rows hold the same value, so their order does
    // not matter.
    EXPECT_EQ(Tool("SELECT value FROM config WHERE name IN ('first','second')"), "998\n998\n");
}

} // namespace
} // namespace kestrova
