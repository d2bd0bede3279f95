#pragma once
// The world of the route tests: a fresh database of one backend kind, a backend on a recording
// connection, an instance whose factory knows the item kinds, and helpers that send requests and
// read stored rows from another process (the sqlite3 tool for SQLite). The suites are
// parameterised over the kind, so that another backend runs them unchanged.
#include "core/base64.h"
#include "core/clock.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/factory.h"
#include "core/inline_data.h"
#include "core/interface_cast.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/postgresql_db_backend.h"
#include "db/sqlite_db_backend.h"
#include "db_test_support.h"
#include "playlist/break_playlist_item.h"
#include "playlist/container_playlist_item.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "playlist/stream_playlist_item.h"
#include "support/pg_test_server.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace kestrova {
namespace {

using test::TRecordingSQLConnection;

// One database of one backend kind.
class TItemRoutesDatabase {
public:
    virtual ~TItemRoutesDatabase() = default;
    virtual TRef<TSQLDBBackend> NewBackend(const TInstanceRef& instance,
                                           const TRef<ISQLConnection>& connection) = 0;
    virtual TRef<ISQLConnection> Open() = 0;
    // The rows of iSQL run by another process, one line per row, columns separated by "|",
    // NULL as "".
    virtual std::string Rows(const std::string& iSQL) = 0;
};

class TItemRoutesSQLiteDatabase final : public TItemRoutesDatabase {
public:
    TRef<TSQLDBBackend> NewBackend(const TInstanceRef& instance,
                                   const TRef<ISQLConnection>& connection) override {
        return New<TSQLiteDBBackend>(instance, "", connection);
    }
    TRef<ISQLConnection> Open() override { return m_file.Open(); }
    std::string Rows(const std::string& iSQL) override {
        test::TToolResult result = test::SQLiteTool(m_file.Path(), iSQL);
        EXPECT_EQ(result.exitCode, 0) << iSQL << ": " << result.output;
        return result.output;
    }

private:
    test::TMusicDBFile m_file;
};

// A database of its own on the tests' PostgreSQL server; psql reads its rows.
class TItemRoutesPgDatabase final : public TItemRoutesDatabase {
public:
    TRef<TSQLDBBackend> NewBackend(const TInstanceRef& instance,
                                   const TRef<ISQLConnection>& connection) override {
        return New<TPostgreSQLDBBackend>(instance, "", connection);
    }
    TRef<ISQLConnection> Open() override { return OpenPostgreSQLConnection(m_database.Login()); }
    // The rows as the sqlite3 tool writes them: truth values as 1 and 0, time stamps with a
    // blank before the time. Each row goes through JSON, which keeps its columns in order and
    // tells a truth value from a text.
    std::string Rows(const std::string& iSQL) override {
        if (iSQL.rfind("SELECT", 0) != 0) {
            test::TToolResult result = m_database.Psql(iSQL);
            EXPECT_EQ(result.exitCode, 0) << iSQL << ": " << result.output;
            return result.output;
        }
        test::TToolResult result = m_database.Psql(
            "SELECT (SELECT string_agg(CASE json_typeof(e.value) WHEN 'boolean' THEN CASE WHEN "
            "e.value::text = 'true' THEN '1' ELSE '0' END WHEN 'null' THEN '' ELSE "
            "regexp_replace(e.value #>> '{}', '^(\\d{4}-\\d\\d-\\d\\d)T(\\d\\d:)', "
            "'\\1 \\2') END, '|' ORDER BY e.n) FROM json_each(row_to_json(q)) WITH ORDINALITY "
            "AS e(key, value, n)) FROM (" +
            iSQL + ") q");
        EXPECT_EQ(result.exitCode, 0) << iSQL << ": " << result.output;
        return result.output;
    }

    const test::TPgTestDatabase& Database() const { return m_database; }

private:
    test::TPgTestDatabase m_database;
};

struct TItemRoutesKind {
    std::string Name;
    std::string Tool; // the tool Rows needs
    std::string Begin; // how the dialect's transaction statement begins
    // What differs between the dialects in the suites' own statements: the hour of a slot, a
    // trigger that refuses the third entry of a playlist with "third insert refused", the
    // temporary tables of every connection, and the search index (none on PostgreSQL).
    std::string SlotHour;
    std::string RefuseThirdEntry;
    std::string TempTables;
    std::string SearchIndex;
    std::function<std::unique_ptr<TItemRoutesDatabase>()> Make;
};

// An upload array of ID texts.
[[maybe_unused]] TRef<IPersistentStorage> ItemRoutesIDs(const std::vector<std::string>& ids) {
    TRef<IPersistentArray> array = CreatePersistentArray();
    for (const std::string& id : ids)
        array->AddString(id);
    return array;
}

// 2026-03-02 08:00:00, the "now" of the item lists.
constexpr double kItemRoutesNow = 46083.0 + 8.0 / 24;

class SQLDBItemRoutesTest : public ::testing::TestWithParam<TItemRoutesKind> {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_TOOL(GetParam().Tool.c_str());
        if (GetParam().Name == "PostgreSQL")
            KESTROVA_REQUIRE_PG();
        SetClock(&m_clock);
        m_instance = test::NewTestInstance();
        m_factory = std::make_unique<TFactory>(*m_instance);
        m_instance->SetFactory(m_factory.get());
        RegisterPlaylistCreators(*m_factory);
        m_factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
        for (const TInstanceObjectClass* itemClass :
             {&TStreamPlaylistItem::Class(), &TBreakPlaylistItem::Class(),
              &TContainerPlaylistItem::Class()})
            m_factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
        m_factory->RegisterClass(ICueDataItem::IID, GetFactoryClass(TTrackCueDataItem::Class()), 0);
        m_database = GetParam().Make();
        m_recorder = MakeRef<TRecordingSQLConnection>(m_database->Open());
        m_backend = m_database->NewBackend(Inst(), TRef<ISQLConnection>(m_recorder));
        m_recorder->Clear();
    }
    void TearDown() override {
        m_backend = nullptr;
        m_recorder = nullptr;
        m_database.reset();
        if (m_instance) {
            m_instance->ReleaseParts();
            EXPECT_TRUE(m_instance->WaitUntilSoleReference(5000));
            m_instance->SetFactory(nullptr);
        }
        m_factory.reset();
        m_instance = nullptr;
        SetClock(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(m_instance.get()); }

    TRef<IPersistentStorage>
    Request(const std::string& method, const std::string& url,
            const TRef<IPersistentStorage>& upload = nullptr,
            std::initializer_list<std::pair<const char*, std::string>> parameters = {},
            const std::string& station = "1") {
        TRef<IStrings> list = TStringsAdapter::Create();
        for (const auto& [name, value] : parameters)
            list->AddValue(name, value);
        TRef<IPersistentStorage> answer =
            m_backend->ProcessRequest(method, url, station, nullptr, upload, list);
        EXPECT_FALSE(m_backend->GetConnection()->InTransaction()) << method << " " << url;
        return answer;
    }
    std::string Json(const TRef<IPersistentStorage>& node) { return node->AsJSon(false, false); }
    std::string ErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    }

    // Items as the tests post them.
    TRef<TFilePlaylistItem> NewFile(const std::string& location, const std::string& title,
                                    const std::vector<std::string>& artists) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(location);
        item->SetTitle(title);
        for (const std::string& artist : artists)
            item->GetArtists()->Add(artist);
        return item;
    }
    std::string Post(const TRef<IPlaylistItem>& item) {
        TRef<IPersistentStorage> answer = Request("POST", "/items/", item->Save());
        EXPECT_EQ(answer->GetType(), ptString);
        return answer->AsString()->GetValue();
    }
    TRef<IPlaylistItem> Get(const std::string& id) {
        TRef<IPersistentStorage> document = Request("GET", "/items/" + id);
        return m_factory->CreatePlaylistItemFromPersistentObject(document->AsObject());
    }
    std::string Rows(const std::string& sql) { return m_database->Rows(sql); }
    // The "_id" members of an item list, in order.
    std::string ListIDs(const TRef<IPersistentStorage>& list) {
        std::string ids;
        for (int32_t i = 0; i < list->AsArray()->GetCount(); ++i)
            ids += (i ? "," : "") + list->AsArray()->GetItem(i)->AsObject()->FindString("_id", "");
        return ids;
    }

    // What a round trip compares: every field the database stores.
    static std::map<std::string, std::string> Fields(const TRef<IPlaylistItem>& item) {
        std::map<std::string, std::string> f;
        f["class"] = item->GetObjectClassID();
        f["title"] = item->GetTitle();
        f["artists"] = item->GetArtists()->GetCommaText();
        f["attributes"] = item->GetAttributes()->GetCommaText();
        f["comment"] = item->GetComment();
        f["type"] = PlaylistItemTypeToStr(item->GetItemType());
        f["endtype"] = item->GetEndType();
        f["colored"] = item->GetColored() ? "yes" : "no";
        f["color"] = std::to_string(item->GetColor());
        f["icon"] = item->GetIconFilename();
        f["icondata"] =
            item->GetIconData()->HasData() ? item->GetIconData()->GetBase64String() : "";
        f["externalid"] = item->GetExternalID();
        if (item->IsPlayable()) {
            f["fade"] = std::to_string(item->GetFadeDuration());
            f["amplification"] = std::to_string(item->GetAmplification());
        }
        if (item->IsCueable()) {
            f["pitch"] = std::to_string(item->GetPitch());
            f["tempo"] = std::to_string(item->GetTempo());
            for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t)
                f["cue " + CuePositionTypeToStr(static_cast<TCuePositionType>(t))] =
                    std::to_string(item->GetCuePosition(static_cast<TCuePositionType>(t)));
            TRef<ICueData> cues = item->GetCueData();
            for (int32_t i = 0; i < cues->GetCount(); ++i)
                f["cuedata " + std::to_string(i)] = cues->GetItem(i)->GetXMLUTF8(ofNone);
        }
        if (auto file = Supports<IFilePlaylistItem>(item))
            f["location"] = file->GetFilename();
        if (auto url = Supports<IURLPlaylistItem>(item))
            f["url"] = url->GetURL();
        return f;
    }

    TManualClock m_clock{TDateTime(kItemRoutesNow), 1000};
    TRef<test::TTestInstance> m_instance;
    std::unique_ptr<TFactory> m_factory;
    std::unique_ptr<TItemRoutesDatabase> m_database;
    TRef<TRecordingSQLConnection> m_recorder;
    TRef<TSQLDBBackend> m_backend;
};

// The backend kinds every route suite runs on.
inline auto ItemRoutesKinds() {
    return ::testing::Values(TItemRoutesKind{
        "SQLite", "sqlite3", "BEGIN", "substr(slot, 12, 2)",
        "CREATE TRIGGER catroutes_fail_third BEFORE INSERT ON playlist WHEN NEW.pos=2 BEGIN "
        "SELECT RAISE(ABORT, 'third insert refused'); END",
        "sqlite_temp_master", "items_search", [] { return std::make_unique<TItemRoutesSQLiteDatabase>(); }});
}
// The same suites on the tests' PostgreSQL server (their own CTest entries, which need its
// fixture).
inline auto ItemRoutesPgKinds() {
    return ::testing::Values(TItemRoutesKind{
        "PostgreSQL", "psql", "START TRANSACTION", "to_char(slot, 'HH24')",
        "CREATE FUNCTION catroutes_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
        "EXCEPTION 'third insert refused'; END $$; CREATE TRIGGER catroutes_fail_third BEFORE "
        "INSERT ON playlist FOR EACH ROW WHEN (NEW.pos=2) EXECUTE FUNCTION catroutes_refuse()",
        "pg_class WHERE relpersistence='t'", "", [] { return std::make_unique<TItemRoutesPgDatabase>(); }});
}
inline std::string ItemRoutesKindName(const ::testing::TestParamInfo<TItemRoutesKind>& kind) {
    return kind.param.Name;
}

} // namespace
} // namespace kestrova
