/*
 * Starts the benchmarks' PostgreSQL server through a shell script, reads back how to reach it, and
 * loads the data set under a fixed database name when the server has no database of that name. The
 * script's server file is parsed into a map, and that map drives each psql command as well as the
 * connection options handed to the caller. The rows travel through shell pipes from sqlite3 to
 * psql. Loading happens in a database with a temporary name that is renamed at the very end, so
 * the final name stands for a finished load.
 */
#include "music_db_pg_bench_data.h"

#include "music_db_bench_data.h"
#include "support/test_files.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR names tests/peers"
#endif

namespace kestrova::bench {

namespace {

// The later runs look for this name alone, not for the contents. Data or tables that change need a
// new name here, or the old database goes on being used.
const char* const kMusicDBPgName = "music_1m_v2";

std::string MusicDBPgFolder() {
    return std::string(KESTROVA_BENCH_DATA_DIR) + "/pg";
}

// The output goes to stderr, which keeps the script's messages out of a report written to stdout.
// The extra argument is left unquoted so that an empty one vanishes instead of reaching the script
// as an empty word.
int MusicDBPgScript(const std::string& command, const std::string& extra = "") {
    return test::RunTool(
               "bash " + test::ShellQuote(std::string(KESTROVA_PEERS_DIR) + "/pg_cluster.sh") +
               " " + command + " " + test::ShellQuote(MusicDBPgFolder()) + " " + extra + " >&2")
        .exitCode;
}

// Splits each line at its first equals sign, so "port=5433" gives Values["port"] = "5433" and a
// value may itself contain "=". Lines without one are passed over. A file that cannot be opened
// gives an empty map, and the first at() on it then throws std::out_of_range.
std::map<std::string, std::string> MusicDBPgValues() {
    std::map<std::string, std::string> values;
    std::ifstream in(MusicDBPgFolder() + "/server");
    for (std::string line; std::getline(in, line);)
        if (size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// psql as the superuser; "" for a failure, else what it printed.
struct TMusicDBPgPsql {
    std::map<std::string, std::string> Values;
    // The password comes from the pgpass file and so stays off the command line. With -X no
    // personal psqlrc changes the output, and -A -t leave bare values without headings or padding.
    // Port, user and database are put in unquoted and must be plain words.
    std::string Command(const std::string& database) const {
        return "PGPASSFILE=" + test::ShellQuote(MusicDBPgFolder() + "/pgpass") + " " +
               test::ShellQuote(Values.at("bin") + "/psql") +
               " -X -q -A -t -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + Values.at("port") + " -U " +
               Values.at("superuser") + " -d " + database;
    }
    void Run(const std::string& database, const std::string& sql) const {
        test::TToolResult result =
            test::RunTool(Command(database) + " -c " + test::ShellQuote(sql) + " 2>&1");
        if (result.exitCode != 0)
            throw std::runtime_error(sql + ": " + result.output);
    }
    // Copies the rows of iSelect in the SQLite data set into iTarget with COPY.
    void Copy(const std::string& database, const std::string& sqliteFile, const std::string& select,
              const std::string& target) const {
        // The CSV has no heading line, so columns are matched by place alone: the select list and
        // the column list of the target must agree in order and number. With pstdin psql reads the
        // rows from the pipe even though the command itself comes from -c.
        test::TToolResult result =
            test::RunTool("sqlite3 -csv " + test::ShellQuote(sqliteFile) + " " +
                          test::ShellQuote(select) + " | " + Command(database) + " -c " +
                          test::ShellQuote("\\copy " + target + " FROM pstdin CSV") + " 2>&1");
        if (result.exitCode != 0)
            throw std::runtime_error("COPY " + target + ": " + result.output);
    }
};

void LoadMusicDBPgDataSet(const TMusicDBPgPsql& psql) {
    const std::string sqliteFile = MusicDBBenchDataSet();
    const std::string partial = std::string(kMusicDBPgName) + "_partial";
    std::fprintf(stderr, "Loading the music database data set into PostgreSQL (once)\n");
    // A load that broke off leaves music_1m_v2_partial behind, a name the lookup does not accept;
    // it is dropped here before the next try.
    psql.Run("postgres", "DROP DATABASE IF EXISTS " + partial);
    psql.Run("postgres", "CREATE DATABASE " + partial + " TEMPLATE " + psql.Values.at("template"));
    // Folders and items go in before the link rows that name them, the order that foreign keys
    // between them would need.
    psql.Copy(partial, sqliteFile, "SELECT idx, name FROM folders", "folders (idx, name)");
    psql.Copy(partial, sqliteFile, "SELECT idx, title, artists, duration, xmltype FROM items",
              "items (idx, title, artists, duration, xmltype)");
    psql.Copy(partial, sqliteFile, "SELECT item, folder FROM item_folders",
              "item_folders (item, folder)");
    psql.Copy(partial, sqliteFile, "SELECT item, pos, artist FROM item_artists",
              "item_artists (item, pos, artist)");
    psql.Copy(partial, sqliteFile,
              "SELECT station, subplaylist, slot, pos, item, duration FROM playlist",
              "playlist (station, subplaylist, slot, pos, item, duration)");
    // COPY with given idx values does not move the sequence behind the column. Without this, later
    // inserts would be given numbers already taken; after a maximum of 500 the next one is 501.
    psql.Run(partial, "SELECT setval(pg_get_serial_sequence('items', 'idx'), max(idx)) FROM items");
    psql.Run(partial,
             "SELECT setval(pg_get_serial_sequence('folders', 'idx'), max(idx)) FROM folders");
    // Gives the planner statistics for the fresh rows. VACUUM cannot run inside a transaction, so
    // it has a psql call to itself.
    psql.Run(partial, "VACUUM ANALYZE");
    // Runs from the postgres database because PostgreSQL does not rename the database a session is
    // connected to. It must stay the last step, since the new name marks the load as complete.
    psql.Run("postgres", "ALTER DATABASE " + partial + " RENAME TO " + kMusicDBPgName);
}

} // namespace

TPostgreSQLConnectOptions MusicDBBenchPgDataSet() {
    const int started = MusicDBPgScript("start", "--keep");
    if (started == 2)
        throw std::runtime_error("PostgreSQL server not installed");
    if (started != 0)
        throw std::runtime_error("the benchmarks' PostgreSQL server did not start");
    TMusicDBPgPsql psql{MusicDBPgValues()};
    // With bare output a hit prints just "1" and a missing database prints nothing, which is what
    // the search for '1' below tells apart.
    test::TToolResult exists =
        test::RunTool(psql.Command("postgres") + " -c " +
                      test::ShellQuote(std::string("SELECT 1 FROM pg_database WHERE datname='") +
                                       kMusicDBPgName + "'"));
    if (exists.output.find('1') == std::string::npos)
        LoadMusicDBPgDataSet(psql);
    return {.Host = "127.0.0.1",
            .Port = psql.Values.at("port"),
            .Database = kMusicDBPgName,
            .User = psql.Values.at("superuser"),
            .Password = psql.Values.at("password")};
}

// The script's exit code is dropped, so a stop that fails shows only in what the script prints.
void MusicDBBenchPgHalt() {
    MusicDBPgScript("halt");
}

} // namespace kestrova::bench
