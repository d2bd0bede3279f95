#pragma once
// The types of the music database shared by its client, its backends, the generator and the
// database manager: user levels and option sets, the exceptions, the schema version.

#include "core/contracts/database.h"
#include "core/enum_set.h"
#include "core/exceptions.h"

#include <cstdint>
#include <string>

namespace kestrova {

// The rights of the logged-in user; a higher level includes every lower one.
enum TDBUserLevel : uint8_t {
    ulReadOnly,
    ulStudio,
    ulDJ,
    ulFolderManager,
    ulManager,
    ulAdmin,
};

// Options of the playlist generator, kept in the database's configuration values.
enum TDBSchedulerOption : uint8_t {
    dbsoErrorWhenMissing,
    dbsoNoErrorsIfOptional,
};
using TDBSchedulerOptions = EnumSet<TDBSchedulerOption>;

// What a connection kind supports: a login of its own, the playlist cache, per-computer storage
// folder overrides.
enum TDBCapability : uint8_t {
    dbcLoginCredentials,
    dbcPlaylistCaching,
    dbcStorageRedirection,
};
using TDBCapabilities = EnumSet<TDBCapability>;

// soAddItem: saving may add an item the database does not hold yet.
enum TDBSaveOption : uint8_t {
    soAddItem,
};
using TDBSaveOptions = EnumSet<TDBSaveOption>;

KESTROVA_EXCEPTION(EInvalidItem, Exception);
KESTROVA_EXCEPTION(EAccessDenied, Exception);
KESTROVA_EXCEPTION(EStorageNotFound, Exception); // declared for scripts; the client raises none

// The schema version this program reads and writes.
inline constexpr int32_t DBSchemaVersion = 19;

// The level's name without "ul": "FolderManager".
std::string DBUserLevelName(TDBUserLevel iLevel);
// The database server role of a level: "kestrova_" and the level's name in lower case.
std::string DBUserLevelRoleName(TDBUserLevel iLevel);

} // namespace kestrova
