/*
 * Opens libpq connections and runs commands on them, converting text between UTF-8 and the
 * connection's client encoding. SQL and parameter texts pass through Execute, which encodes them,
 * sends them, rereads the client encoding the server reports and turns a failed status into
 * ESQLError. Transaction state is not stored here: it is asked of libpq each time, so a BEGIN or
 * COMMIT sent as plain SQL is noticed too. With auto-commit off, BeginImplicitly has to run before
 * a statement is sent. The converter starts with no encoding and gets its first one in the
 * connection's constructor.
 */
#include "sql/postgresql/postgresql_connection.h"

#include "core/format.h"
#include "core/translate.h"
#include "sql/postgresql/internal/postgresql_driver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <utility>

namespace kestrova {

namespace {

// Iconv has three states: a name to open, "" for texts passed through unchanged, and nullptr for
// an encoding that is listed but cannot be converted. FindPgEncoding skips the nullptr entries, so
// its callers may dereference Iconv.
struct TPgEncodingName {
    const char* Server; // the server's own name
    const char* Iconv;  // iconv's name; "" converts nothing
};

// The client encodings the driver can convert to and from UTF-8.
constexpr TPgEncodingName kPgEncodings[] = {
    {"UTF8", ""},
    {"SQL_ASCII", ""},
    {"LATIN1", "ISO-8859-1"},
    {"LATIN2", "ISO-8859-2"},
    {"LATIN3", "ISO-8859-3"},
    {"LATIN4", "ISO-8859-4"},
    {"LATIN5", "ISO-8859-9"},
    {"LATIN6", "ISO-8859-10"},
    {"LATIN7", "ISO-8859-13"},
    {"LATIN8", "ISO-8859-14"},
    {"LATIN9", "ISO-8859-15"},
    {"LATIN10", "ISO-8859-16"},
    {"ISO_8859_5", "ISO-8859-5"},
    {"ISO_8859_6", "ISO-8859-6"},
    {"ISO_8859_7", "ISO-8859-7"},
    {"ISO_8859_8", "ISO-8859-8"},
    {"WIN866", "CP866"},
    {"WIN874", "CP874"},
    {"WIN1250", "CP1250"},
    {"WIN1251", "CP1251"},
    {"WIN1252", "CP1252"},
    {"WIN1253", "CP1253"},
    {"WIN1254", "CP1254"},
    {"WIN1255", "CP1255"},
    {"WIN1256", "CP1256"},
    {"WIN1257", "CP1257"},
    {"WIN1258", "CP1258"},
    {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},
    {"BIG5", "BIG5"},
    {"EUC_CN", "EUC-CN"},
    {"EUC_JP", "EUC-JP"},
    {"EUC_JIS_2004", "EUC-JISX0213"},
    {"EUC_KR", "EUC-KR"},
    {"EUC_TW", "EUC-TW"},
    {"GB18030", "GB18030"},
    {"GBK", "GBK"},
    {"JOHAB", "JOHAB"},
    {"SJIS", "CP932"},
    {"SHIFT_JIS_2004", "SHIFT_JISX0213"},
    {"UHC", "CP949"},
    {"MULE_INTERNAL", nullptr},
};

// The answer points into the static table and stays valid for the whole run. Only letter case is
// forgiven: "win1252" finds WIN1252, while "WIN-1252" finds nothing.
const TPgEncodingName* FindPgEncoding(const std::string& iName) {
    for (const TPgEncodingName& encoding : kPgEncodings) {
        if (!encoding.Iconv)
            continue; // the server knows it, iconv does not
        const std::string_view name = encoding.Server;
        // The sizes must match first, because std::equal reads as many characters from iName as
        // name has.
        if (name.size() == iName.size() &&
            std::equal(name.begin(), name.end(), iName.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            return &encoding;
    }
    return nullptr;
}

// The first word of a statement the program wrote itself, in upper case.
std::string PgLeadingWord(const std::string& iSQL) {
    // "  commit;" gives "COMMIT". Text that starts with a comment, a parenthesis or nothing at all
    // gives "", which ExecutePlain treats like an ordinary statement.
    size_t pos = 0;
    while (pos < iSQL.size() && std::isspace(static_cast<unsigned char>(iSQL[pos])))
        ++pos;
    std::string word;
    while (pos < iSQL.size() && std::isalpha(static_cast<unsigned char>(iSQL[pos])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(iSQL[pos++])));
    return word;
}

// libpq ends its texts with a line break.
std::string PgTrimmed(const char* iText) {
    // A null text counts as empty, which lets RaiseError pass nullptr when there is no result.
    std::string text = iText ? iText : "";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Notices (a transaction already open, a backslash in a literal) are no errors of ours.
void PgIgnoreNotice(void*, const PGresult*) {}

} // namespace

std::string PostgreSQLClientEncodingName(const std::string& iName) {
    // The table's own spelling is returned, not the caller's text, so nothing from iName ends up
    // in the SQL built from it.
    const TPgEncodingName* encoding = FindPgEncoding(iName);
    return encoding ? encoding->Server : "";
}

void TPgResultFree::operator()(PGresult* iResult) const {
    PQclear(iResult);
}

// ---- client encoding --------------------------------------------------------------------------

void TPgTextConverter::Close() {
    if (m_toServer)
        iconv_close(static_cast<iconv_t>(m_toServer));
    if (m_fromServer)
        iconv_close(static_cast<iconv_t>(m_fromServer));
    // Cleared so that a second Close, from the destructor or the next SetEncoding, does not close
    // the same handles again.
    m_toServer = m_fromServer = nullptr;
}

void TPgTextConverter::SetEncoding(const std::string& iEncoding) {
    // This runs after each command, so an unchanged name must cost nothing. It also means an
    // unsupported encoding raises here once; later calls with the same name return, and ToServer
    // and FromServer do the refusing.
    if (iEncoding == m_encoding)
        return;
    Close();
    m_encoding = iEncoding;
    // Until an encoding the driver can convert is set again, every text beyond ASCII raises.
    m_unsupported = true;
    const TPgEncodingName* encoding = FindPgEncoding(iEncoding);
    if (!encoding)
        throw ESQLError(Format(_("Unsupported client encoding: %s"), iEncoding));
    if (!*encoding->Iconv) {
        // Both handles are null after Close, and the converting methods take that as "pass the
        // text through".
        m_unsupported = false;
        return;
    }
    // iconv_open takes the target encoding first and the source second.
    iconv_t to = iconv_open(encoding->Iconv, "UTF-8");
    iconv_t from = iconv_open("UTF-8", encoding->Iconv);
    // Either direction may fail alone, so the one that did open is closed before raising. The
    // members are still null then and m_unsupported stays true.
    if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (from != reinterpret_cast<iconv_t>(-1))
            iconv_close(from);
        throw ESQLError(Format(_("Unsupported client encoding: %s"), iEncoding));
    }
    m_toServer = to;
    m_fromServer = from;
    m_unsupported = false;
}

namespace {

// Every client encoding the server offers keeps ASCII as it is.
bool PgIsASCII(const char* iText, size_t iLength) {
    return std::all_of(iText, iText + iLength,
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts the whole text or raises with SQLSTATE 22P05; no partial result is returned. An empty
// text skips the loop and gives an empty string. The handle carries conversion state, so one
// handle must not be used by two threads at once.
std::string PgConvert(void* iHandle, const char* iText, size_t iLength, const std::string& iFrom,
                      const std::string& iTo) {
    auto cd = static_cast<iconv_t>(iHandle);
    // Null buffers put the handle back into its initial state, so a conversion that failed halfway
    // earlier cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A first guess that normally avoids growing: 3 bytes of input get 3 * 4 + 16 = 28 bytes of
    // room.
    std::string out(iLength * 4 + 16, '\0');
    char* in = const_cast<char*>(iText);
    size_t inLeft = iLength;
    char* dest = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv advances in, inLeft, dest and outLeft even when it stops early, so after E2BIG the
        // loop goes on where it left off.
        if (iconv(cd, &in, &inLeft, &dest, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                const size_t used = out.size() - outLeft;
                out.resize(out.size() * 2);
                // resize may have moved the buffer, so dest is rebuilt from the count of bytes
                // already written. With 28 bytes of which 27 are used, the new size is 56, dest
                // stands at offset 27 and outLeft is 29.
                dest = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            throw ESQLError(Format(_("Text cannot be converted from %s to %s: \"%s\""), iFrom, iTo,
                                   std::string(iText, iLength)),
                            "22P05");
        }
    }
    // Cuts off the unused tail, which still holds the zero bytes the buffer was filled with.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string TPgTextConverter::ToServer(const std::string& iText) const {
    // Pure ASCII still passes under an unsupported encoding, so commands such as ROLLBACK or a SET
    // back to a usable encoding can be sent.
    if (m_unsupported && !PgIsASCII(iText.data(), iText.size()))
        throw ESQLError(Format(_("Unsupported client encoding: %s"), m_encoding));
    if (!m_toServer)
        return iText;
    return PgConvert(m_toServer, iText.data(), iText.size(), "UTF8", m_encoding);
}

// The length is passed in because iconv and the ASCII check work on a byte range, not up to a
// terminator.
std::string TPgTextConverter::FromServer(const char* iText, size_t iLength) const {
    if (m_unsupported && !PgIsASCII(iText, iLength))
        throw ESQLError(Format(_("Unsupported client encoding: %s"), m_encoding));
    if (!m_fromServer)
        return std::string(iText, iLength);
    return PgConvert(m_fromServer, iText, iLength, m_encoding, "UTF8");
}

// ---- connection -------------------------------------------------------------------------------

TRef<ISQLConnection> OpenPostgreSQLConnection(const TPostgreSQLConnectOptions& iOptions) {
    // libpq reads a connect_timeout of zero or below as waiting without limit, so the smallest
    // value passed is 1.
    const std::string timeout = std::to_string(std::max(1, iOptions.ConnectTimeoutSeconds));
    // Keepalives find a server that went away while the connection was idle; the user timeout
    // ends a request whose data the server stops acknowledging, so nothing waits forever.
    const char* keywords[] = {"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "connect_timeout",
                              "keepalives",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "client_encoding",
                              "options",
                              "application_name",
                              nullptr};
    // Matched to keywords by position, so an entry added to one array needs its partner at the
    // same place in the other, before the closing nullptr. The pointers borrow from iOptions and
    // timeout, which outlive the call. An idle dead peer is noticed after about 30 + 3 * 10 = 60
    // seconds, in line with the 60000 milliseconds of the user timeout.
    const char* values[] = {iOptions.Host.c_str(), iOptions.Port.c_str(), iOptions.Database.c_str(),
                            iOptions.User.c_str(), iOptions.Password.c_str(), timeout.c_str(), "1",
                            "30", "10", "3", "60000", "UTF8",
                            // The result texts the driver reads: ISO date-times.
                            "-c DateStyle=ISO", "Kestrova", nullptr};
    // expand_dbname 0: the database name is a name, never a conninfo text.
    PGconn* conn = PQconnectdbParams(keywords, values, 0);
    // libpq returns null only when it cannot allocate the connection object; other failures give
    // an object with a bad status.
    if (!conn)
        throw ESQLError(_("Out of memory while connecting to the database server"), "08001");
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message is copied first, because its buffer belongs to conn and goes away with
        // PQfinish, which a failed connection needs as well.
        std::string message = PgTrimmed(PQerrorMessage(conn));
        PQfinish(conn);
        throw ESQLError(message, "08001");
    }
    // From here the connection object owns conn and finishes it in its destructor.
    return TRef<ISQLConnection>(new TPostgreSQLConnection(conn));
}

TPostgreSQLConnection::TPostgreSQLConnection(PGconn* iConnection) : m_conn(iConnection) {
    // Without a receiver of its own, libpq prints notices to stderr.
    PQsetNoticeReceiver(m_conn, PgIgnoreNotice, nullptr);
    FollowEncoding();
}

TPostgreSQLConnection::~TPostgreSQLConnection() {
    PQfinish(m_conn);
}

void TPostgreSQLConnection::FollowEncoding() {
    // libpq keeps the last value the server reported, so this costs no round trip.
    const char* encoding = PQparameterStatus(m_conn, "client_encoding");
    if (encoding)
        m_converter.SetEncoding(encoding);
}

bool TPostgreSQLConnection::StandardStrings() const {
    const char* value = PQparameterStatus(m_conn, "standard_conforming_strings");
    // Only an explicit "off" counts; a server that reports nothing is treated as using standard
    // strings.
    return !value || std::strcmp(value, "off") != 0;
}

void TPostgreSQLConnection::RaiseError(const PGresult* iResult) {
    // The result's own message is preferred. The connection's message serves when there is no
    // result, as when sending failed.
    std::string message = PgTrimmed(iResult ? PQresultErrorMessage(iResult) : nullptr);
    if (message.empty())
        message = PgTrimmed(PQerrorMessage(m_conn));
    const char* state = iResult ? PQresultErrorField(iResult, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlState = state ? state : "";
    // A connection that broke has no SQLSTATE from the server: connection_failure.
    if (sqlState.empty() && PQstatus(m_conn) == CONNECTION_BAD)
        sqlState = "08006";
    throw ESQLError(message, sqlState);
}

TPgResult TPostgreSQLConnection::Execute(const std::string& iSQL,
                                         const std::vector<TPgParameter>& iParameters) {
    const std::string sql = m_converter.ToServer(iSQL);
    std::vector<std::string> texts;
    // The reserve is needed for correctness: values keeps c_str() pointers into texts, and a
    // reallocation would move the strings and leave those pointers dangling.
    texts.reserve(iParameters.size());
    std::vector<const char*> values;
    std::vector<Oid> types;
    for (const TPgParameter& parameter : iParameters) {
        types.push_back(parameter.Type);
        if (parameter.Text) {
            texts.push_back(m_converter.ToServer(*parameter.Text));
            values.push_back(texts.back().c_str());
        } else {
            values.push_back(nullptr);
        }
    }
    // No lengths and no formats mean that the parameters are zero-terminated texts, and the final
    // 0 asks for the results as text too.
    TPgResult result(PQexecParams(m_conn, sql.c_str(), static_cast<int>(iParameters.size()),
                                  types.data(), values.data(), nullptr, nullptr, 0));
    // Done before the status check, so the converter is up to date even when the command failed.
    FollowEncoding();
    // A missing result counts as a fatal error, and RaiseError then gets nullptr. An empty command
    // is accepted.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        RaiseError(result.get());
    return result;
}

TRef<ISQLStatement> TPostgreSQLConnection::PrepareStatement(const std::string& iSQL) {
    int32_t count = 0;
    // Nothing is sent yet; the statement goes to the server as a whole on each execution. Markers
    // are numbered under the string setting in force now, and a later change of that setting does
    // not renumber them.
    std::string sql = PostgreSQLNumberMarkers(iSQL, StandardStrings(), count);
    return TRef<ISQLStatement>(
        new TPostgreSQLStatement(TRef<TPostgreSQLConnection>(this), std::move(sql), count));
}

int64_t TPostgreSQLConnection::ExecutePlain(const std::string& iSQL) {
    const std::string word = PgLeadingWord(iSQL);
    // Transaction commands must not trigger the implicit BEGIN: with auto-commit off, a plain
    // "BEGIN" would otherwise meet a transaction just opened for it.
    if (word == "BEGIN" || word == "START") {
        // The server would only warn and keep the open transaction with its weaker isolation.
        if (InTransaction())
            throw ELogicError("A transaction is already open: " + iSQL);
    } else if (word != "COMMIT" && word != "END" && word != "ROLLBACK" && word != "ABORT") {
        BeginImplicitly();
    }
    TPgResult result = Execute(iSQL, {});
    // Commands without a row count give an empty text, which strtoll reads as 0.
    return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
}

void TPostgreSQLConnection::SetAutoCommit(bool iValue) {
    // Work still open is committed before the switch. If the commit raises, m_autoCommit keeps its
    // old value.
    if (iValue)
        Commit();
    m_autoCommit = iValue;
}

void TPostgreSQLConnection::Commit() {
    if (!InTransaction())
        return;
    // Must be read before COMMIT is sent, since afterwards the transaction is gone and the status
    // no longer tells.
    const bool failed = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
    TPgResult result = Execute("COMMIT", {});
    // The server answers a commit of a failed transaction with a rollback, and no error.
    if (failed || std::strcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0)
        throw ESQLError(_("The transaction was rolled back after an error"), "25P02");
}

void TPostgreSQLConnection::Rollback() {
    if (InTransaction())
        Execute("ROLLBACK", {});
}

bool TPostgreSQLConnection::InTransaction() {
    // A failed transaction still counts as open, because it has to be ended before the server
    // accepts other work. Idle and unknown states count as none.
    switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_INTRANS:
    case PQTRANS_INERROR:
    case PQTRANS_ACTIVE:
        return true;
    default:
        return false;
    }
}

void TPostgreSQLConnection::BeginImplicitly() {
    // Uses Execute and not ExecutePlain, which would call back into here.
    if (!m_autoCommit && !InTransaction())
        Execute("BEGIN", {});
}

} // namespace kestrova
