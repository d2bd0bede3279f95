/*
 * Creates the contents of a new music database: a resource script is run piece by piece, then the
 * ID and the schema version go into the config table, which the script must have made. Auto-commit
 * is switched on for both steps and put back afterwards.
 */
#include "db/db_setup.h"

#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/resource_text.h"
#include "core/translate.h"
#include "db/db_types.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace kestrova {

namespace {

// Scripts run statement by statement with auto-commit on, whatever the owner had set.
class TSetupAutoCommit {
public:
    explicit TSetupAutoCommit(const TRef<ISQLConnection>& iConnection)
        : m_connection(iConnection), m_was(iConnection->GetAutoCommit()) {
        m_connection->SetAutoCommit(true);
    }
    // Runs on exceptions too, so a failed script still gives the caller's setting back.
    ~TSetupAutoCommit() { m_connection->SetAutoCommit(m_was); }
    // A copy would restore the setting a second time.
    TSetupAutoCommit(const TSetupAutoCommit&) = delete;
    TSetupAutoCommit& operator=(const TSetupAutoCommit&) = delete;

private:
    TRef<ISQLConnection> m_connection;
    bool m_was;
};

// True for an empty piece as well, such as the one after the last ";".
bool SetupPieceIsBlank(const std::string& iPiece) {
    return std::all_of(iPiece.begin(), iPiece.end(),
                       [](unsigned char c) { return std::isspace(c); });
}

} // namespace

void RunSQLScript(const TRef<ISQLConnection>& iConnection, const std::string& iResourceName) {
    std::string text = ReadResourceText(iResourceName, "RCDATA");
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            continue;
        // A line break becomes a space so that the words on either side stay apart. As the script
        // ends up on one line, a "--" comment would swallow all that follows it.
        line += c == '\n' ? ' ' : c;
    }
    TSetupAutoCommit autoCommit(iConnection);
    TRef<IStrings> pieces = RegExprSplit("\\s*;\\s*", line);
    for (int32_t i = 0; i < pieces->GetCount(); ++i) {
        std::string piece = pieces->GetItem(i);
        if (SetupPieceIsBlank(piece))
            continue;
        try {
            iConnection->PrepareStatement(piece)->ExecuteUpdate();
        } catch (const Exception& e) {
            throw Exception(Format(_("SQL Error: \"%s\". Query: \"%s\""), e.Message(), piece));
        }
    }
}

std::string NewDatabaseID() {
    std::random_device device;
    std::uniform_int_distribution<int> group(0, 65535);
    std::string id;
    // Each group is padded to four digits, 255 giving "00FF", which keeps the length at 32.
    for (int i = 0; i < 8; ++i)
        id += Format("%.4X", group(device));
    return id;
}

std::string SetupMusicDatabase(const TRef<ISQLConnection>& iConnection,
                               const std::string& iDialect) {
    RunSQLScript(iConnection, "sql_schema_" + iDialect);
    std::string id = NewDatabaseID();
    // Needed again, as RunSQLScript has restored the old setting on return.
    TSetupAutoCommit autoCommit(iConnection);
    TRef<ISQLStatement> insert = iConnection->PrepareStatement("INSERT INTO config VALUES(?, ?)");
    insert->SetString(1, "dbid");
    insert->SetString(2, id);
    insert->ExecuteUpdate();
    insert->SetString(1, "schemaversion");
    insert->SetString(2, std::to_string(DBSchemaVersion));
    insert->ExecuteUpdate();
    return id;
}

} // namespace kestrova
