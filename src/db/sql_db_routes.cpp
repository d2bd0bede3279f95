#include "db/sql_db_request.h"

namespace kestrova {

const std::vector<TSQLDBRoute>& SQLDBRoutes() {
    static const std::vector<TSQLDBRoute> routes = {
        {"GET", "^/config/$", GetConfigValues},         {"GET", "^/config/(.+)$", GetConfigValue},
        {"GET", "^/stations/$", GetStations},           {"PUT", "^/stations/(\\d+)", PutStation},
        {"POST", "^/config$", PostConfigValue},         {"POST", "^/stations/$", PostStation},
        {"DELETE", "^/stations/(\\d+)", DeleteStation},
        // Items.
        {"GET", "^/items/(\\S+)/artists$", GetItemArtists},
        {"GET", "^/items/(\\S+)/attributes$", GetItemAttributes},
        {"GET", "^/items/(\\S+)/folders$", GetItemFolders},
        {"GET", "^/items/(\\S+)/restrictions$", GetItemRestrictions},
        {"GET", "^/items/(\\S+)?$", GetItems},
        {"GET", "^/search(/(\\d+))?", GetSearch},
        {"GET", "^/reverselookup?", GetReverseLookup},
        {"PUT", "^/batch/items/type$", PutBatchItemType},
        {"PUT", "^/items/(\\S+)/folders$", PutItemFolders},
        {"PUT", "^/items/(\\S+)/restrictions$", PutItemRestrictions},
        {"PUT", "^/items/(\\d+)$", PutItem},
        {"POST", "^/items/$", PostItem},
        {"DELETE", "^/items/", DeleteItems},
    };
    return routes;
}

} // namespace kestrova
