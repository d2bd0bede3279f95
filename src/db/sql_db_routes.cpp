/*
 * Ties each HTTP method and path pattern of the SQL backend to the function that serves it. The
 * table holds no logic of its own: a path is tested against the patterns of its method, the
 * captured groups become the request's Groups, and the handler reads its IDs, dates and numbers
 * from them by index. A pattern and its handler therefore have to change together, since an added
 * or removed bracket shifts the indexes.
 */
#include "db/sql_db_request.h"

namespace kestrova {

// The table is built on the first call and shared by later ones, so the returned reference stays
// valid and callers need no copy.
const std::vector<TSQLDBRoute>& SQLDBRoutes() {
    // Order matters where patterns overlap. GET /items/12/artists also fits the general items
    // pattern, whose group would then be "12/artists", so the specific item routes stand before
    // it. Optional parts use nested brackets: in /playlists/2024/5/6/14/3 group 5 is "/3" and
    // group 6 is "3", whereas the count route has the number itself in group 5.
    static const std::vector<TSQLDBRoute> routes = {
        // GET
        {"GET", "^/config/$", GetConfigValues},
        {"GET", "^/config/(.+)$", GetConfigValue},
        {"GET", "^/stations/$", GetStations},
        {"GET", "^/artists/$", GetArtists},
        {"GET", "^/folders/$", GetFolders},
        {"GET", "^/folders/(\\S+)/config/$", GetFolderConfig},
        {"GET", "^/folders/(\\S+)/items/$", GetFolderItems},
        {"GET", "^/attributes/$", GetAttributes},
        {"GET", "^/attributevalues/$", GetAttributeValues},
        {"GET", "^/storages/$", GetStorages},
        {"GET", "^/storages/(\\d+)$", GetStorage},
        {"GET", "^/hourtemplates/$", GetHourTemplates},
        {"GET", "^/hourtemplates/(\\d+)$", GetHourTemplate},
        {"GET", "^/hourtemplateassignments/(\\d+)$", GetHourTemplateAssignments},
        {"GET", "^/items/(\\S+)/artists$", GetItemArtists},
        {"GET", "^/items/(\\S+)/attributes$", GetItemAttributes},
        {"GET", "^/items/(\\S+)/folders$", GetItemFolders},
        {"GET", "^/items/(\\S+)/restrictions$", GetItemRestrictions},
        {"GET", "^/items/(\\S+)?$", GetItems},
        {"GET", "^/search(/(\\d+))?", GetSearch},
        {"GET", "^/reverselookup?", GetReverseLookup},
        {"GET", "^/titles/$", GetTitles},
        {"GET", "^/subplaylists/$", GetSubPlaylists},
        {"GET", "^/playlists/(\\d+)/(\\d+)/(\\d+)/(\\d+)/(\\d+)/count$", GetPlaylistCount},
        {"GET", "^/playlists/(\\d+)/(\\d+)/(\\d+)/(\\d+)(/(\\d+))?$", GetPlaylist},
        {"GET", "^/playlists/$", GetPlaylistSummary},
        {"GET", "^/playlistlog/$", GetPlaylistLog},
        // PUT
        {"PUT", "^/stations/(\\d+)", PutStation},
        {"PUT", "^/storages/(\\d+)", PutStorage},
        {"PUT", "^/folders/(\\d+)/config/$", PutFolderConfig},
        {"PUT", "^/folders/(\\d+)$", PutFolder},
        {"PUT", "^/hourtemplates/(\\d+)$", PutHourTemplate},
        {"PUT", "^/hourtemplateassignments/(\\d+)$", PutHourTemplateAssignments},
        {"PUT", "^/subplaylists/$", PutSubPlaylists},
        {"PUT", "^/batch/items/type$", PutBatchItemType},
        {"PUT", "^/items/(\\S+)/folders$", PutItemFolders},
        {"PUT", "^/items/(\\S+)/restrictions$", PutItemRestrictions},
        {"PUT", "^/items/(\\d+)$", PutItem},
        {"PUT", "^/playlists/(\\d+)/(\\d+)/(\\d+)/(\\d+)(/(\\d+))?$", PutPlaylist},
        // POST
        {"POST", "^/config$", PostConfigValue},
        {"POST", "^/stations/$", PostStation},
        {"POST", "^/folders/$", PostFolder},
        {"POST", "^/storages/$", PostStorage},
        {"POST", "^/folders/(\\d+)/items/$", PostFolderItems},
        {"POST", "^/hourtemplates/$", PostHourTemplate},
        {"POST", "^/items/$", PostItem},
        {"POST", "/playlistlog/start", PostPlaylistLogStart},
        {"POST", "/playlistlog/stop", PostPlaylistLogStop},
        // DELETE
        {"DELETE", "^/stations/(\\d+)", DeleteStation},
        {"DELETE", "^/folders/(\\d+)$", DeleteFolder},
        {"DELETE", "^/folders/(\\d+)/items/$", DeleteFolderItems},
        {"DELETE", "^/folders/all/items/$", DeleteAllFolderItems},
        {"DELETE", "^/hourtemplates/(\\d+)$", DeleteHourTemplate},
        {"DELETE", "^/storages/(\\S+)$", DeleteStorage},
        {"DELETE", "^/items/", DeleteItems},
        {"DELETE", "^/playlists/$", DeletePlaylists},
    };
    return routes;
}

} // namespace kestrova
