#pragma once
// The types of the music database shared by its client, its backends, the generator and the
// database manager: user levels and option sets, the exceptions, the schema version.

#include "core/contracts/configuration.h"
#include "core/contracts/database.h"
#include "core/contracts/persistent_storage.h"
#include "core/contracts/strings.h"
#include "core/enum_set.h"
#include "core/exceptions.h"

#include <array>
#include <cstdint>
#include <string>

namespace kestrova {

// Options of the playlist generator, kept in the database's configuration values.
enum TDBSchedulerOption : uint8_t {
    dbsoErrorWhenMissing,
    dbsoNoErrorsIfOptional,
};
using TDBSchedulerOptions = EnumSet<TDBSchedulerOption>;

KESTROVA_EXCEPTION(EInvalidItem, Exception);
KESTROVA_EXCEPTION(EAccessDenied, Exception);
KESTROVA_EXCEPTION(EStorageNotFound, Exception); // declared for scripts; the client raises none
// The database's schema version is missing or not the one this program reads: retrying the same
// database cannot help.
KESTROVA_EXCEPTION(ESchemaVersion, EMessage);

// The schema version this program reads and writes.
inline constexpr int32_t DBSchemaVersion = 19;
// Raises ESchemaVersion for a version older or newer than DBSchemaVersion, with what to upgrade.
void CheckDBSchemaVersion(int32_t iVersion);

// The level's name without "ul": "FolderManager".
std::string DBUserLevelName(TDBUserLevel iLevel);
// The database server role of a level: "kestrova_" and the level's name in lower case.
std::string DBUserLevelRoleName(TDBUserLevel iLevel);

// The option's name without "dbo" ("ManagementLogin"): its key in the settings.
std::string DBOptionName(TDBOption iOption);
// The translated caption; "???" for a value outside the enumeration.
std::string GetDBOptionCaption(TDBOption iOption);
// Each option from its on/off key of the section, iDefaults giving the defaults.
TDBOptions LoadDBOptions(const TRef<IConfiguration>& iConfig, const std::string& iCategory,
                         const std::string& iSection, TDBOptions iDefaults);
void SaveDBOptions(const TRef<IConfiguration>& iConfig, const std::string& iCategory,
                   const std::string& iSection, TDBOptions iOptions);
// The scheduler option's name without "dbso" ("ErrorWhenMissing").
std::string GetDBSchedulerOptionName(TDBSchedulerOption iOption);
std::string GetDBSchedulerOptionCaption(TDBSchedulerOption iOption);

// The template of every hour of the week: row d - 1 is day d (1 to 7), column h is hour h.
using TTemplateAssignmentGrid = std::array<std::array<std::string, 24>, 7>;
// The grid of an answer of GET "/hourtemplateassignments/<n>"; elements outside days 1 to 7 and
// hours 0 to 23 are skipped, and cells without an element stay empty.
void ReadTemplateAssignments(const TRef<IPersistentArray>& iDocument,
                             TTemplateAssignmentGrid& oGrid);

// The scheme of the database's storage locations ("storage:///<id>/<relative path>").
inline constexpr const char* kStoragePrefixScheme = "storage:";

// iPath with the first entry of iMap (in list order) whose name begins it replaced by that entry's
// value; iPath itself when none does. An empty name never matches. After a storage prefix
// ("storage:..."), "\" in the relative rest reads as "/".
std::string MapPathPrefix(const std::string& iPath, const TRef<IStrings>& iMap);
// MapPathPrefix on the file name of a file item, and on every item inside a container or inside
// each region of a region container.
void MapItemPaths(const TRef<IPlaylistItem>& iItem, const TRef<IStrings>& iMap);

} // namespace kestrova
