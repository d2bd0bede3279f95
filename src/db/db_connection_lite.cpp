/*
 * Opens the music database from a local SQLite file and keeps the two settings this needs, the
 * file name and the synchronous mode. Both come from the configuration or the setters, and
 * CreateBackend reads them afresh on each call through the locking getters.
 */
#include "db/db_connection_lite.h"

#include "core/contracts/configuration.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/sqlite_db_backend.h"
#include "sql/sqlite_connection.h"

#include <filesystem>

namespace kestrova {

KESTROVA_CLASS_IMPL(TDBConnectionLite)

std::string TDBConnectionLite::GetClassDescription() { return _("KestrovaDB (local mode)"); }

TRef<IDBBackend> TDBConnectionLite::CreateBackend(const std::string&, const std::string&) {
    // One copy serves both the check and the opening, so a concurrent SetFilename cannot make them
    // differ.
    const std::string filename = GetFilename();
    std::error_code error;
    // With the error code, a path that cannot be examined counts as not found instead of throwing
    // a filesystem error. A folder is refused too.
    if (filename.empty() || !std::filesystem::is_regular_file(filename, error))
        throw EMessage(_("File not found."));
    TRef<ISQLConnection> connection = OpenSQLiteConnection(filename);
    return New<TSQLiteDBBackend>(Instance(), GetSynchronousMode(), connection);
}

void TDBConnectionLite::SetFilename(const std::string& iValue) {
    LockedSetString(m_filename, iValue, cdDBConnectionDetails);
}

void TDBConnectionLite::SetSynchronousMode(const std::string& iValue) {
    LockedSetString(m_synchronousMode, iValue, cdDBConnectionDetails);
}

void TDBConnectionLite::DoLoadConfig(S iCategory, S iSection) {
    TBaseLocalDBConnection::DoLoadConfig(iCategory, iSection);
    m_filename = ExpandDataFolder(Instance(), Config()->ReadString(iCategory, iSection, "Filename", ""));
    m_synchronousMode = Config()->ReadString(iCategory, iSection, "Synchronous", "");
}

void TDBConnectionLite::DoSaveConfig(S iCategory, S iSection) {
    TBaseLocalDBConnection::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Filename", AbbreviateDataFolder(Instance(), m_filename));
    // An empty mode is not written; DoLoadConfig reads a missing entry as empty.
    if (!m_synchronousMode.empty())
        Config()->WriteString(iCategory, iSection, "Synchronous", m_synchronousMode);
}

} // namespace kestrova
