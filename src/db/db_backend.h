#pragma once
// The request interface of the music database: every operation of its client is one request
// (method, path, station, permission checker, upload document, parameters) that a backend
// answers with one document of the value tree.

#include "core/contracts/persistent_storage.h"
#include "core/contracts/strings.h"
#include "core/exceptions.h"
#include "core/ref_counted.h"
#include "db/db_types.h"
#include "sql/sql_connection.h"

#include <string>

namespace kestrova {

// A request the backend cannot serve: an unknown method or path, bad parameters.
KESTROVA_EXCEPTION(EInvalidRequest, Exception);
// A record the request names does not exist.
KESTROVA_EXCEPTION(E404, Exception);

class ISQLDBBackend : public virtual IDBBackend {
public:
    KESTROVA_INTERFACE("{16E70816-CFFC-4471-8D0E-E91381D6E1C0}");
    // The backend's connection; a caller that uses it does so outside the backend's lock.
    virtual TRef<ISQLConnection> GetConnection() = 0;
    // The relative file names in storage iStorage sorted by name, and in parallel the IDs of the
    // items they belong to. A storage text that is no number raises EConvertError.
    virtual void GetFilenamesForStorage(const std::string& iStorage, TRef<IStrings>& oFilenames,
                                        TRef<IStrings>& oIDs) = 0;
};

// The checker that stands in when a request brings none: it accepts every level.
class TDummyPermissions final : public TRefCounted, public IDBPermissions {
public:
    void RequireUserLevel(TDBUserLevel) override {}
};

} // namespace kestrova
