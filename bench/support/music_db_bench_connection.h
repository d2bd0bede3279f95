#pragma once
// A music database connection over a backend of the benchmarks' data set, which has no stations
// or database ID to check: the connection's own operations (requests, items, search) run as in
// the program, without the checks after connecting.

#include "db/db_connection.h"
#include "db/postgresql_db_backend.h"
#include "db/sqlite_db_backend.h"
#include "sql/sqlite_connection.h"
#include "music_db_pg_bench_data.h"

#include <string>

namespace kestrova::bench {

class TMusicDBBenchConnection : public TBaseDBConnection {
public:
    TMusicDBBenchConnection(const TInstanceRef& iInstance, TRef<IDBBackend> iBackend)
        : TBaseDBConnection(iInstance), m_openBackend(std::move(iBackend)) {}
    TDBCapabilities GetDBCapabilities() override { return {}; }
    TRef<IDBBackend> CreateBackend(const std::string&, const std::string&) override {
        return m_openBackend;
    }

protected:
    void AfterConnect() override {}
    TRef<IDBPermissions> GetPermissions() override { return nullptr; }
    void DoUploadFile(const std::string&, const TRef<IFilePlaylistItem>&, const std::string&,
                      const std::string&) override {
        throw Exception("Operation not supported");
    }

private:
    TRef<IDBBackend> m_openBackend;
};

// Kind 0: the SQLite file iPath; kind 1: the data set on the benchmarks' PostgreSQL server
// (started on first use; raises when there is none).
inline TRef<IDBBackend> OpenMusicDBBenchBackend(const TInstanceRef& iInstance, int64_t iKind,
                                                const std::string& iPath) {
    if (iKind == 0)
        return New<TSQLiteDBBackend>(iInstance, "", OpenSQLiteConnection(iPath));
    return New<TPostgreSQLDBBackend>(iInstance, "",
                                     OpenPostgreSQLConnection(MusicDBBenchPgDataSet()));
}

inline const char* MusicDBBenchKindName(int64_t iKind) {
    return iKind == 0 ? "SQLite" : "PostgreSQL";
}

} // namespace kestrova::bench
