#pragma once
// One request as the SQL backend's route handlers see it, and the route table they are listed in.

#include "core/contracts/persistent_storage.h"
#include "core/contracts/strings.h"
#include "db/db_backend.h"

#include <string>
#include <vector>

namespace kestrova {

class TSQLDBBackend;

struct TSQLDBRequest {
    TSQLDBRequest(TSQLDBBackend& iBackend, TRef<ISQLConnection> iConnection)
        : Backend(iBackend), Connection(std::move(iConnection)) {}

    TSQLDBBackend& Backend;
    TRef<ISQLConnection> Connection;
    int32_t Station = 0;
    std::vector<std::string> Groups; // match 0 and the pattern's groups
    TRef<IPersistentStorage> Upload;
    TRef<IStrings> Parameters;
    TRef<IDBPermissions> Permissions;
    TRef<IPersistentStorage> Answer; // a null node unless the handler sets another

    // Group n of the path ("" when the pattern has no such group).
    std::string Group(size_t n) const { return n < Groups.size() ? Groups[n] : std::string(); }
    std::string Parameter(const std::string& iName) const { return Parameters->GetValue(iName); }
    // The upload document as an object or array; "Missing upload document" when there is none,
    // "Invalid upload document type" when it is of another kind.
    TRef<IPersistentObject> UploadObject() const;
    TRef<IPersistentArray> UploadArray() const;
    TRef<ISQLStatement> Prepare(const std::string& iSQL) const {
        return Connection->PrepareStatement(iSQL);
    }
};

using TSQLDBRouteHandler = void (*)(TSQLDBRequest& ioRequest);

struct TSQLDBRoute {
    const char* Method;
    const char* Pattern;
    TSQLDBRouteHandler Handler;
};

// Every route in dispatch order: within a method the first pattern that matches wins.
const std::vector<TSQLDBRoute>& SQLDBRoutes();

// The handlers of the configuration and station routes.
void GetConfigValues(TSQLDBRequest& ioRequest);
void GetConfigValue(TSQLDBRequest& ioRequest);
void PostConfigValue(TSQLDBRequest& ioRequest);
void GetStations(TSQLDBRequest& ioRequest);
void PostStation(TSQLDBRequest& ioRequest);
void PutStation(TSQLDBRequest& ioRequest);
void DeleteStation(TSQLDBRequest& ioRequest);

// The handlers of the item routes.
void GetItemArtists(TSQLDBRequest& ioRequest);
void GetItemAttributes(TSQLDBRequest& ioRequest);
void GetItemFolders(TSQLDBRequest& ioRequest);
void GetItemRestrictions(TSQLDBRequest& ioRequest);
void GetItems(TSQLDBRequest& ioRequest);
void GetSearch(TSQLDBRequest& ioRequest);
void GetReverseLookup(TSQLDBRequest& ioRequest);
void PutBatchItemType(TSQLDBRequest& ioRequest);
void PutItemFolders(TSQLDBRequest& ioRequest);
void PutItemRestrictions(TSQLDBRequest& ioRequest);
void PutItem(TSQLDBRequest& ioRequest);
void PostItem(TSQLDBRequest& ioRequest);
void DeleteItems(TSQLDBRequest& ioRequest);

} // namespace kestrova
