#pragma once
// The music database data set on the benchmarks' own PostgreSQL server: the SQLite data set
// (music_db_bench_data.h) loaded once with COPY into a server whose data folder is kept under
// the benchmark builds (bench-data/pg), so later runs start it again instead of loading anew.

#include "sql/postgresql/postgresql_connection.h"

#include <string>

namespace kestrova::bench {

// Starts (or finds) the server and loads the data set when it is not there yet; the log-in of
// its database. Raises std::runtime_error with the reason when there is no server.
TPostgreSQLConnectOptions MusicDBBenchPgDataSet();

// Stops the server and keeps its data for the next run.
void MusicDBBenchPgHalt();

} // namespace kestrova::bench
