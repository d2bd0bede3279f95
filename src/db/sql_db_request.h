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

// The handlers of the catalogue, folder and storage routes.
void GetArtists(TSQLDBRequest& ioRequest);
void GetTitles(TSQLDBRequest& ioRequest);
void GetAttributes(TSQLDBRequest& ioRequest);
void GetAttributeValues(TSQLDBRequest& ioRequest);
void GetFolders(TSQLDBRequest& ioRequest);
void GetFolderConfig(TSQLDBRequest& ioRequest);
void GetFolderItems(TSQLDBRequest& ioRequest);
void PutFolderConfig(TSQLDBRequest& ioRequest);
void PutFolder(TSQLDBRequest& ioRequest);
void PostFolder(TSQLDBRequest& ioRequest);
void PostFolderItems(TSQLDBRequest& ioRequest);
void DeleteFolder(TSQLDBRequest& ioRequest);
void DeleteFolderItems(TSQLDBRequest& ioRequest);
void DeleteAllFolderItems(TSQLDBRequest& ioRequest);
void GetStorages(TSQLDBRequest& ioRequest);
void GetStorage(TSQLDBRequest& ioRequest);
void PutStorage(TSQLDBRequest& ioRequest);
void PostStorage(TSQLDBRequest& ioRequest);
void DeleteStorage(TSQLDBRequest& ioRequest);

// The handlers of the template, sub-playlist, hour playlist and play log routes.
void GetHourTemplates(TSQLDBRequest& ioRequest);
void GetHourTemplate(TSQLDBRequest& ioRequest);
void PutHourTemplate(TSQLDBRequest& ioRequest);
void PostHourTemplate(TSQLDBRequest& ioRequest);
void DeleteHourTemplate(TSQLDBRequest& ioRequest);
void GetHourTemplateAssignments(TSQLDBRequest& ioRequest);
void PutHourTemplateAssignments(TSQLDBRequest& ioRequest);
void GetSubPlaylists(TSQLDBRequest& ioRequest);
void PutSubPlaylists(TSQLDBRequest& ioRequest);
void GetPlaylistCount(TSQLDBRequest& ioRequest);
void GetPlaylist(TSQLDBRequest& ioRequest);
void GetPlaylistSummary(TSQLDBRequest& ioRequest);
void PutPlaylist(TSQLDBRequest& ioRequest);
void DeletePlaylists(TSQLDBRequest& ioRequest);
void GetPlaylistLog(TSQLDBRequest& ioRequest);
void PostPlaylistLogStart(TSQLDBRequest& ioRequest);
void PostPlaylistLogStop(TSQLDBRequest& ioRequest);

// The slot of a playlist path: groups 1 to 4 are year, month, day and hour, each a number of 0
// to 65535. Raises before any statement runs when they form no date and hour.
TDateTime SlotFromPath(const TSQLDBRequest& iRequest);

} // namespace kestrova
