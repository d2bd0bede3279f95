/*
 * Holds the settings of the networked database connections, moves them to and from the
 * configuration and turns them into a live backend. The setters go through LockedSetString with
 * cdDBConnectionDetails, and the load and save methods of the PostgreSQL kind call the shared base
 * first. When a backend is wanted, the PostgreSQL kind copies its settings, splits the host text
 * and opens the connection with the login it is handed. The SQL Server kind has the same host and
 * database settings, but creating its backend throws.
 */
#include "db/db_connection_pro.h"

#include "core/contracts/configuration.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "db/postgresql_db_backend.h"
#include "sql/postgresql/postgresql_connection.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDBConnectionPro)
KESTROVA_CLASS_IMPL(TDBConnectionProPG)
KESTROVA_CLASS_IMPL(TDBConnectionProMSSQL)

namespace {

constexpr const char* kDBProPGProtocolPrefix = "postgresql";

} // namespace

// A leading "[" decides the first case, the number of colons the others. "db1:5433" gives "db1"
// and "5433", "[::1]:5432" gives "::1" and "5432", and "::1" stays whole without a port. A "["
// that is never closed also leaves the whole text as the name. The port is not checked to be a
// number. iHost is read again after oName is set, so the two must not be the same string.
void SplitDBHost(const std::string& iHost, std::string& oName, std::string& oPort) {
    oName = iHost;
    oPort.clear();
    if (!iHost.empty() && iHost.front() == '[') {
        const size_t close = iHost.find(']');
        if (close == std::string::npos)
            return;
        oName = iHost.substr(1, close - 1);
        if (close + 1 < iHost.size() && iHost[close + 1] == ':')
            oPort = iHost.substr(close + 2);
        return;
    }
    const size_t colon = iHost.find(':');
    if (colon == std::string::npos || iHost.find(':', colon + 1) != std::string::npos)
        return;
    oName = iHost.substr(0, colon);
    oPort = iHost.substr(colon + 1);
}

// ---- TDBConnectionPro

void TDBConnectionPro::SetHost(const std::string& iValue) {
    LockedSetString(m_host, iValue, cdDBConnectionDetails);
}

void TDBConnectionPro::SetDatabase(const std::string& iValue) {
    LockedSetString(m_database, iValue, cdDBConnectionDetails);
}

std::unique_ptr<TMessageQueue> TDBConnectionPro::CreateMessageQueue() {
    return std::make_unique<TThreadMessageQueue>(Instance(), this, GetClass().ClassName(),
                                                 TThreadPriority::tpLower);
}

void TDBConnectionPro::DoLoadConfig(S iCategory, S iSection) {
    TBaseLocalDBConnection::DoLoadConfig(iCategory, iSection);
    m_host = Config()->ReadString(iCategory, iSection, "Host", m_host);
    m_database = Config()->ReadString(iCategory, iSection, "Database", m_database);
}

void TDBConnectionPro::DoSaveConfig(S iCategory, S iSection) {
    TBaseLocalDBConnection::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Host", m_host);
    Config()->WriteString(iCategory, iSection, "Database", m_database);
}

// ---- TDBConnectionProPG

std::string TDBConnectionProPG::GetClassDescription() {
    return _("KestrovaDB (networked, PostgreSQL backend)");
}

void TDBConnectionProPG::SetProtocol(const std::string& iValue) {
    LockedSetString(m_protocol, iValue, cdDBConnectionDetails);
}

void TDBConnectionProPG::SetEncoding(const std::string& iValue) {
    LockedSetString(m_encoding, iValue, cdDBConnectionDetails);
}

TRef<IDBBackend> TDBConnectionProPG::CreateBackend(const std::string& iUser,
                                                   const std::string& iPassword) {
    TPostgreSQLConnectOptions options;
    std::string encoding;
    {
        // One bracket around all the reads makes protocol, host, database and encoding belong to
        // the same state. It ends before the connection is opened, so waiting for a server does
        // not hold up a setter.
        TReadBracket bracket(this);
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "postgresql-7" passes, while "my-postgresql" throws before any connection is tried.
        if (m_protocol.rfind(kDBProPGProtocolPrefix, 0) != 0)
            throw EMessage(Format(_("Unsupported database protocol: %s"), m_protocol));
        SplitDBHost(GetHost(), options.Host, options.Port);
        options.Database = GetDatabase();
        encoding = m_encoding;
    }
    options.User = iUser;
    options.Password = iPassword;
    return New<TPostgreSQLDBBackend>(Instance(), encoding, OpenPostgreSQLConnection(options));
}

void TDBConnectionProPG::DoLoadConfig(S iCategory, S iSection) {
    TDBConnectionPro::DoLoadConfig(iCategory, iSection);
    m_protocol = Config()->ReadString(iCategory, iSection, "Protocol", m_protocol);
    m_encoding = Config()->ReadString(iCategory, iSection, "Encoding", m_encoding);
}

void TDBConnectionProPG::DoSaveConfig(S iCategory, S iSection) {
    TDBConnectionPro::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Protocol", m_protocol);
    if (!m_encoding.empty())
        Config()->WriteString(iCategory, iSection, "Encoding", m_encoding);
}

// ---- TDBConnectionProMSSQL

std::string TDBConnectionProMSSQL::GetClassDescription() {
    return _("KestrovaDB (networked, Microsoft SQL Server backend)");
}

TRef<IDBBackend> TDBConnectionProMSSQL::CreateBackend(const std::string&, const std::string&) {
    throw Exception("Operation not supported");
}

} // namespace kestrova
