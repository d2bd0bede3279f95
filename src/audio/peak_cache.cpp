/*
 * Keeps blocks of peak values in a SQLite table, deflated on the way in and inflated on the way
 * out. Read, Write, Delete and Load each pass a body to Run, which opens a connection, lets the
 * body prepare and step its statements, and closes the connection again. A body can run twice,
 * because Run repeats it on a new file when SQLite reports damage. SQLite failures travel as an
 * exception with the result code, which Run bases that decision on. Read, Write and Load turn
 * exceptions into warnings, while Delete lets them out.
 */
#include "audio/peak_cache.h"

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/paths.h"
#include "core/translate.h"

#include <sqlite3.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kestrova {

namespace {

constexpr const char* kPeakCacheFileName = "peakdata.db";
constexpr const char* kPeakCacheBadSuffix = ".bad";
constexpr const char* kPeakCacheCreateTable =
    "CREATE TABLE IF NOT EXISTS peakdata (url VARCHAR NOT NULL, level INT NOT NULL, idx INT NOT NULL, "
    "lastaccess TIMESTAMP NOT NULL, data BLOB, PRIMARY KEY (url,level,idx))";
constexpr const char* kPeakCacheCreateIndex = "CREATE INDEX IF NOT EXISTS peakdata_lastaccess ON peakdata(lastaccess)";
// A second process writing a block holds the file for a few milliseconds.
constexpr int kPeakCacheBusyTimeoutMs = 200;
constexpr size_t kPeakBlockBytes = sizeof(TPeakData);
// Inflate and Deflate treat a block as raw bytes, so its size is part of the stored format: 4096
// values of 4 bytes make 16384.
static_assert(kPeakBlockBytes == 16384);

// An error of the SQLite library, with its result code so that a damaged file can be told apart.
class EPeakCacheSQLite : public Exception {
public:
    EPeakCacheSQLite(const std::string& message, int code) : Exception(message), Code(code) {}
    int Code;
};

bool PeakCacheDamaged(int code) {
    // The low byte of an extended result code is the primary one: SQLITE_CORRUPT_INDEX is 779, and
    // 779 & 0xFF gives 11, SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace

class TPeakCache::TConnection {
public:
    explicit TConnection(const std::string& fileName) {
        const int rc = sqlite3_open_v2(fileName.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open normally still hands back a handle, which holds the message and must
            // be closed. It is null only when there was no memory for it, and sqlite3_close
            // accepts null.
            const std::string text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EPeakCacheSQLite(text, rc);
        }
        // Set before the first statement, because making the table can already meet the lock of
        // another process.
        sqlite3_busy_timeout(m_db, kPeakCacheBusyTimeoutMs);
        try {
            // SQLite reads the file only when a statement needs it, so a file that is no database
            // usually shows up here and not at the open above.
            Exec(kPeakCacheCreateTable);
            Exec(kPeakCacheCreateIndex);
        } catch (...) {
            // A damaged or locked file: the destructor of a half-made connection never runs.
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
    }
    ~TConnection() { sqlite3_close(m_db); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    void Exec(const char* sql) {
        Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
    }
    void Check(int rc) {
        // Row and done are the success results of sqlite3_step, so one check serves binding,
        // preparing and stepping.
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw EPeakCacheSQLite(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
    }
    sqlite3* Handle() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

namespace {

// One prepared statement of a connection, finalised on every path.
class TPeakStatement {
public:
    TPeakStatement(TPeakCache::TConnection& connection, const char* sql) : m_connection(connection) {
        // When this throws, the destructor does not run, but SQLite leaves m_stmt null after a
        // failed prepare, so nothing is left to finalise.
        m_connection.Check(sqlite3_prepare_v2(connection.Handle(), sql, -1, &m_stmt, nullptr));
    }
    ~TPeakStatement() { sqlite3_finalize(m_stmt); }
    TPeakStatement(const TPeakStatement&) = delete;
    TPeakStatement& operator=(const TPeakStatement&) = delete;

    void Text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result
        // of TimeText may be gone before Step. Parameters count from 1, columns from 0.
        m_connection.Check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    void Integer(int index, int32_t value) { m_connection.Check(sqlite3_bind_int(m_stmt, index, value)); }
    void Blob(int index, const std::string& value) {
        m_connection.Check(sqlite3_bind_blob(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    // True while a row is there.
    bool Step() {
        const int rc = sqlite3_step(m_stmt);
        m_connection.Check(rc);
        return rc == SQLITE_ROW;
    }
    int32_t ColumnInteger(int column) { return sqlite3_column_int(m_stmt, column); }
    TPeakData ColumnBlock(int column) {
        // The pointer belongs to the statement and ends with the next step, so the blob is
        // inflated at once. A NULL or empty blob has size 0, which Inflate answers with an
        // exception.
        const void* blob = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return TPeakCache::Inflate(blob, static_cast<size_t>(size));
    }

private:
    TPeakCache::TConnection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

TPeakCache::TPeakCache(std::string iFolder, TWarning iWarning)
    : m_folder(std::move(iFolder)), m_warning(std::move(iWarning)) {}

std::string TPeakCache::FileName() const {
    return IncludeTrailingPathDelimiter(m_folder) + kPeakCacheFileName;
}

std::string TPeakCache::TimeText(TDateTime iTime, bool iRoundUp) {
    // The time counts days; rounding to milliseconds first absorbs the error of the binary
    // fraction, which could otherwise drop a whole second.
    int64_t ms = std::llround(iTime.Value * static_cast<double>(kMSecsPerDay));
    if (ms < 0)
        ms = 0;
    // 1500 ms gives 1 second, or 2 with iRoundUp; 2000 ms gives 2 either way.
    int64_t seconds = ms / 1000;
    if (iRoundUp && ms % 1000 != 0)
        ++seconds;
    const int64_t days = seconds / 86400;
    const int64_t ofDay = seconds % 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", static_cast<int>(ofDay / 3600),
                  static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
    // Fixed-width fields from year down to second make text order equal time order, which the SQL
    // comparisons on lastaccess rely on.
    return FormatDateTimeEx("yyyy-mm-dd", TDateTime(static_cast<double>(days))) + clock;
}

TPeakData TPeakCache::Inflate(const void* iBlob, size_t iSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw Exception(stream.msg ? stream.msg : zError(Z_MEM_ERROR));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(iBlob));
    stream.avail_in = static_cast<uInt>(iSize);
    // The output goes through one buffer: only the first block's worth is kept, the rest is only
    // counted, so a damaged or hostile blob cannot grow the memory it takes.
    TPeakData result{};
    std::array<unsigned char, 4096> buffer;
    uint64_t total = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = buffer.size() - stream.avail_out;
        if (total < kPeakBlockBytes)
            std::memcpy(reinterpret_cast<unsigned char*>(result.data()) + total, buffer.data(),
                        std::min<uint64_t>(produced, kPeakBlockBytes - total));
        total += produced;
        // Tested before the errors below, because Z_STREAM_END is a success that differs from
        // Z_OK.
        if (rc == Z_STREAM_END)
            break;
        // The whole blob was offered before the loop, so there is no more input to supply when
        // inflate makes no progress.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            rc = Z_DATA_ERROR; // the stream ends before its end mark
        if (rc != Z_OK) {
            const std::string text = stream.msg ? stream.msg : (rc == Z_DATA_ERROR ? "unexpected end of stream" : zError(rc));
            inflateEnd(&stream);
            throw Exception(text);
        }
    }
    inflateEnd(&stream);
    // A well-formed stream of the wrong length is refused too; a short one would otherwise pass
    // with zeros at its end.
    if (total != kPeakBlockBytes)
        throw Exception(Format(_("Invalid peak data size: %d"), static_cast<int64_t>(total)));
    return result;
}

std::string TPeakCache::Deflate(const TPeakData& iData) {
    // compressBound is the most compress2 can need. The call then sets size to the real length, to
    // which the string is cut.
    uLongf size = compressBound(kPeakBlockBytes);
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(iData.data()), kPeakBlockBytes, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw Exception(zError(rc));
    out.resize(size);
    return out;
}

void TPeakCache::Run(const std::function<void(TConnection&)>& iBody) {
    const std::string fileName = FileName();
    try {
        // Declared inside the try block so that it is closed before the handler runs: some systems
        // refuse to rename an open file.
        TConnection connection(fileName);
        iBody(connection);
        return;
    } catch (const EPeakCacheSQLite& e) {
        if (!PeakCacheDamaged(e.Code))
            throw;
        // Only peaks are lost: the damaged file is kept aside for a look and a new cache starts.
        const std::string bad = fileName + kPeakCacheBadSuffix;
        std::error_code error;
        // An older file of that name is replaced, so only the latest damaged cache is kept.
        std::filesystem::rename(fileName, bad, error);
        if (error)
            throw Exception(Format(_("Cannot move the damaged peak cache %s aside: %s"), fileName, error.message()));
        // SQLite could take a journal left behind for one of the new file and play it back into
        // it. Often there is none, so a failure here is ignored.
        std::filesystem::rename(fileName + "-journal", bad + "-journal", error);
        if (m_warning)
            m_warning(Format(_("The peak cache %s is damaged (%s); it was moved to %s and a new one started"),
                             fileName, e.Message(), bad));
    }
    // Outside the try block, so a second failure, damage included, reaches the caller instead of
    // starting another round.
    TConnection connection(fileName);
    iBody(connection);
}

bool TPeakCache::Read(const std::string& iUrl, int32_t iLevel, int32_t iIndex, TDateTime iSince, TPeakData& oData) {
    bool found = false;
    try {
        Run([&](TConnection& connection) {
            TPeakStatement select(connection, "SELECT data, lastaccess FROM peakdata WHERE url=? AND level=? AND idx=? "
                                              "AND lastaccess >= ?");
            select.Text(1, iUrl);
            select.Integer(2, iLevel);
            select.Integer(3, iIndex);
            // Rounded up because stored times lost their fraction: a block used at second 10.2 is
            // stored as 10, and for an iSince of 10.5 the cut-off 11 refuses it where 10 would let
            // it through.
            select.Text(4, TimeText(iSince, true));
            if (!select.Step())
                return;
            oData = select.ColumnBlock(0);
            // Touching the whole url keeps its seldom requested levels from being purged while
            // others are in use.
            TPeakStatement touch(connection, "UPDATE peakdata SET lastaccess=? WHERE url=?");
            touch.Text(1, TimeText(GetClock().Now(), false));
            touch.Text(2, iUrl);
            touch.Step();
            // Set last: when the update fails, the call reports a miss although oData may already
            // be filled.
            found = true;
        });
    } catch (const std::exception& e) {
        if (m_warning)
            m_warning(Format(_("Error reading peak data for %s: %s"), iUrl, std::string(e.what())));
        return false;
    }
    return found;
}

void TPeakCache::Write(const std::string& iUrl, int32_t iLevel, int32_t iIndex, const TPeakData& iData) {
    try {
        // Done before Run, so the file is not held open meanwhile and a repeated body does not
        // compress again.
        const std::string blob = Deflate(iData);
        Run([&](TConnection& connection) {
            const TDateTime now = GetClock().Now();
            TPeakStatement insert(connection, "INSERT OR REPLACE INTO peakdata (url,level,idx,lastaccess,data) "
                                              "VALUES(?,?,?,?,?)");
            insert.Text(1, iUrl);
            insert.Integer(2, iLevel);
            insert.Integer(3, iIndex);
            insert.Text(4, TimeText(now, false));
            insert.Blob(5, blob);
            insert.Step();
            // 1.0 / 24 of a day is one hour. m_lastPurge moves on only after the delete went
            // through, so a failed purge is tried again by the next write.
            if (now.Value > m_lastPurge.Value + 1.0 / 24) {
                // The cut-off is bound in the stored form, so it is compared in local time too.
                TPeakStatement purge(connection, "DELETE FROM peakdata WHERE lastaccess < ?");
                // With 14 days, a now of 45000.5 gives the cut-off 44986.5; a row with exactly
                // that time stays.
                purge.Text(1, TimeText(TDateTime(now.Value - kPurgeAgeDays), false));
                purge.Step();
                m_lastPurge = now;
            }
        });
    } catch (const std::exception& e) {
        if (m_warning)
            m_warning(Format(_("Error writing peak data for %s: %s"), iUrl, std::string(e.what())));
    }
}

void TPeakCache::Delete(const std::string& iUrl) {
    Run([&](TConnection& connection) {
        TPeakStatement remove(connection, "DELETE FROM peakdata WHERE url=?");
        remove.Text(1, iUrl);
        // A url without rows is no error: the statement just finishes.
        remove.Step();
    });
}

void TPeakCache::Load(const std::string& iUrl, TDateTime iSince, const TBlockSink& iSink) {
    try {
        Run([&](TConnection& connection) {
            TPeakStatement select(connection, "SELECT level, idx, data FROM peakdata WHERE url=? AND lastaccess >= ?");
            select.Text(1, iUrl);
            select.Text(2, TimeText(iSince, true));
            // The sink runs while the select is still open, and an exception from it or from a bad
            // blob ends the loop and becomes the warning below. Unlike Read, this leaves
            // lastaccess as it is.
            while (select.Step())
                iSink(select.ColumnInteger(0), select.ColumnInteger(1), select.ColumnBlock(2));
        });
    } catch (const std::exception& e) {
        if (m_warning)
            m_warning(Format(_("Error reading peak data for %s: %s"), iUrl, std::string(e.what())));
    }
}

} // namespace kestrova
