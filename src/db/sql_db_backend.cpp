/*
 * Runs requests against an SQL database by matching method and URL to a route and calling its
 * handler inside one transaction. RunCommitted is the common frame: it holds the update bracket,
 * commits on success and rolls back on an exception. Transaction is the smaller tool for several
 * statements that must succeed together, using the begin, commit and rollback statements of the
 * particular server. The remaining methods are helpers and defaults that a backend for one kind of
 * server can build on.
 */
#include "db/sql_db_backend.h"

#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/random.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "db/sql_db_request.h"

#include <memory>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSQLDBBackend)

namespace {

// A route with its pattern already compiled. The entries sit behind unique_ptr, so their addresses
// stay fixed while the list grows.
struct TCompiledSQLDBRoute {
    TCompiledSQLDBRoute(const TSQLDBRoute& iRoute)
        : Method(iRoute.Method), Pattern(iRoute.Pattern), Handler(iRoute.Handler) {}
    std::string Method;
    TCompiledRegExpr Pattern;
    TSQLDBRouteHandler Handler;
};

// The route patterns are constant, so they are compiled once per process and shared by every
// backend and thread.
const std::vector<std::unique_ptr<TCompiledSQLDBRoute>>& CompiledSQLDBRoutes() {
    // A local static is initialised once even when several threads arrive together; the later ones
    // wait until the list is complete.
    static const std::vector<std::unique_ptr<TCompiledSQLDBRoute>> routes = [] {
        std::vector<std::unique_ptr<TCompiledSQLDBRoute>> list;
        for (const TSQLDBRoute& route : SQLDBRoutes())
            list.push_back(std::make_unique<TCompiledSQLDBRoute>(route));
        return list;
    }();
    return routes;
}

// The comparison is exact, so "get" is refused.
bool IsSQLDBMethod(const std::string& iMethod) {
    return iMethod == "GET" || iMethod == "PUT" || iMethod == "POST" || iMethod == "DELETE";
}

} // namespace

// Gives a missing document and one of the wrong type different messages, so code that calls this
// needs no checks of its own before using the object.
TRef<IPersistentObject> TSQLDBRequest::UploadObject() const {
    if (!Upload)
        throw Exception(_("Missing upload document"));
    if (Upload->GetType() != ptObject)
        throw Exception(_("Invalid upload document type"));
    return Upload->AsObject();
}

TRef<IPersistentArray> TSQLDBRequest::UploadArray() const {
    if (!Upload)
        throw Exception(_("Missing upload document"));
    if (Upload->GetType() != ptArray)
        throw Exception(_("Invalid upload document type"));
    return Upload->AsArray();
}

TSQLDBBackend::TSQLDBBackend(const TInstanceRef& iInstance, const TRef<ISQLConnection>& iConnection)
    : TBaseDBBackend(iInstance), m_connection(iConnection) {
    // Runs while only the base part exists, so overrides of a derived class are not in effect yet.
    // If it raises, no backend object comes into being.
    CheckSchemaVersion();
}

void TSQLDBBackend::CheckSchemaVersion() {
    int32_t version = 0;
    RunCommitted([&] {
        TRef<ISQLResultSet> rows =
            m_connection->PrepareStatement("SELECT value FROM config WHERE name='schemaversion'")
                ->ExecuteQuery();
        if (!rows->Next())
            throw ESchemaVersion(_("Unable to retrieve schema version"));
        // A value that is not a number counts as version 0 and is judged by the same check as any
        // other version.
        if (!TryStrToInt(rows->GetString(1), version))
            version = 0;
    });
    CheckDBSchemaVersion(version);
}

// The bracket spans the body and the commit or rollback, so it is not released while the
// transaction is still open. Reads are committed too, which ends the transaction they started.
// Values the body stores in captured variables are final only once this returns without an
// exception.
void TSQLDBBackend::RunCommitted(const std::function<void()>& iBody) {
    TUpdateBracket bracket(this);
    try {
        iBody();
        m_connection->Commit();
    } catch (...) {
        // The caller sees the handler's own error; a failing rollback must not replace it.
        try {
            m_connection->Rollback();
        } catch (...) {
        }
        // Rethrows the exception of the body or the commit; the inner handler has ended by now, so
        // that one is current again.
        throw;
    }
}

TRef<IPersistentStorage>
TSQLDBBackend::ProcessRequest(const std::string& iMethod, const std::string& iURL,
                              const std::string& iStation, const TRef<IDBPermissions>& iPermissions,
                              const TRef<IPersistentStorage>& iUploadDocument,
                              const TRef<IStrings>& iParameters) {
    TSQLDBRequest request(*this, m_connection);
    request.Answer = CreatePersistentNull();
    request.Station = StrToInt(iStation);
    request.Permissions =
        iPermissions ? iPermissions : TRef<IDBPermissions>(new TDummyPermissions());
    request.Parameters = iParameters ? iParameters : TStringsAdapter::Create();
    request.Upload = iUploadDocument;
    if (!IsSQLDBMethod(iMethod))
        throw EInvalidRequest(Format(_("Invalid method: %s"), iMethod));
    const TCompiledSQLDBRoute* found = nullptr;
    for (const auto& route : CompiledSQLDBRoutes()) {
        // The first match wins, so a narrow pattern has to stand before a wider one in the route
        // table. Match also fills the groups that the handler reads from the request.
        if (route->Method == iMethod && route->Pattern.Match(iURL, request.Groups)) {
            found = route.get();
            break;
        }
    }
    // Also reached when the URL exists but not for this method, so a known path with an
    // unsupported DELETE is reported as an invalid document.
    if (!found)
        throw EInvalidRequest(Format(_("Invalid document: %s"), iURL));
    RunCommitted([&] { found->Handler(request); });
    return request.Answer;
}

// Takes no update bracket itself, unlike RunCommitted. The begin stands outside the try block,
// since there is nothing to roll back if it fails.
void TSQLDBBackend::Transaction(const std::function<void()>& iBody) {
    BeginTransaction();
    try {
        iBody();
        CommitTransaction();
    } catch (...) {
        try {
            // The transaction may already be over when the error arrives, for example after a
            // failed commit; then no rollback is sent.
            if (m_connection->InTransaction())
                RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
}

// Runs one prepared statement once per ID, all in one transaction, so a failure at the third ID
// also undoes the first two. Only the parameter at iIndex is set here; the caller must have bound
// the others.
void TSQLDBBackend::ExecuteForEachID(const TRef<ISQLStatement>& iStatement, int32_t iIndex,
                                     const TRef<IPersistentArray>& iIDs) {
    Transaction([&] {
        for (int32_t i = 0; i < iIDs->GetCount(); ++i) {
            TRef<IPersistentStorage> element = iIDs->GetItem(i);
            // A string is taken by its value, because its JSON form would carry quotation marks. A
            // number such as 12 is passed on as the text "12".
            std::string id = element && element->GetType() == ptString
                                 ? element->AsString()->GetValue()
                                 : element->AsJSon(false, false);
            iStatement->SetString(iIndex, id);
            iStatement->ExecuteUpdate();
        }
    });
}

void TSQLDBBackend::CreateTempTable(std::string& oTableName) {
    CreateTempTableAs("CREATE TEMPORARY TABLE ", "temp", oTableName);
}

// The name is the prefix followed by sixteen hexadecimal digits: the numbers 255 and 4096 with the
// prefix "temp" give "temp000000FF00001000". The primary key makes the table refuse a repeated
// idx.
void TSQLDBBackend::CreateTempTableAs(const std::string& iCreateStatement,
                                      const std::string& iPrefix, std::string& oTableName) {
    // Both numbers come from the process's one generator, seeded once: reseeding per call from the
    // clock gave two tables made within one clock tick the same name.
    std::string name = iPrefix + Format("%.8X%.8X", static_cast<uint32_t>(RandomInt(2147483647)),
                                        static_cast<uint32_t>(RandomInt(2147483647)));
    m_connection->ExecutePlain(iCreateStatement + name + " (idx INT PRIMARY KEY)");
    // Set only after the statement succeeded, so a failure leaves the caller's name unchanged.
    oTableName = name;
}

// The caller binds oValues in order, one for each question mark. The blanks at both ends let the
// text be joined directly to the SQL around it.
std::string TSQLDBBackend::SearchTail(const std::string& iTerm, std::vector<std::string>& oValues) {
    const std::string pattern = "%" + iTerm + "%";
    oValues = {pattern, pattern};
    // In brackets, so that the item ID condition that may follow narrows both alternatives.
    return " WHERE (i.title LIKE ? OR i.artists LIKE ?) ";
}

// Nothing to keep up to date here or in the next method: the default search reads the title and
// artists columns directly.
void TSQLDBBackend::IndexItemForSearch(int64_t, const std::string&, const std::string&) {}

void TSQLDBBackend::RemoveFromSearchIndex(const std::string&) {}

// Returns two lists that run in parallel: the ID at a position belongs to the file name at the
// same position. An item with several file names in the storage appears once for each.
void TSQLDBBackend::GetFilenamesForStorage(const std::string& iStorage, TRef<IStrings>& oFilenames,
                                           TRef<IStrings>& oIDs) {
    int32_t storage = StrToInt(iStorage);
    TRef<IStrings> filenames = TStringsAdapter::Create();
    TRef<IStrings> ids = TStringsAdapter::Create();
    RunCommitted([&] {
        TRef<ISQLStatement> statement = m_connection->PrepareStatement(
            "SELECT filename, item FROM item_filenames WHERE storage=? ORDER BY filename");
        statement->SetInt(1, storage);
        TRef<ISQLResultSet> rows = statement->ExecuteQuery();
        while (rows->Next()) {
            filenames->Add(rows->GetString(1));
            ids->Add(rows->GetString(2));
        }
    });
    // Handed over only after the commit, so on an exception the caller's lists are untouched and
    // not half filled.
    oFilenames = filenames;
    oIDs = ids;
}

} // namespace kestrova
