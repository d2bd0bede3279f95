#include "db/sql_db_request.h"

namespace kestrova {

const std::vector<TSQLDBRoute>& SQLDBRoutes() {
    static const std::vector<TSQLDBRoute> routes = {
        {"GET", "^/config/$", GetConfigValues},         {"GET", "^/config/(.+)$", GetConfigValue},
        {"GET", "^/stations/$", GetStations},           {"PUT", "^/stations/(\\d+)", PutStation},
        {"POST", "^/config$", PostConfigValue},         {"POST", "^/stations/$", PostStation},
        {"DELETE", "^/stations/(\\d+)", DeleteStation},
    };
    return routes;
}

} // namespace kestrova
