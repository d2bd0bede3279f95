#pragma once
// IDatabase and IDatabaseList: the configured databases of the instance, as far as the core and
// the playlist model use them.

#include "core/contracts/config_object_list.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "core/enum_set.h"
#include "core/guid.h"

#include <string>

namespace kestrova {

enum TDatabaseCapability : uint8_t {
    dcUpdateItem,    // items taken from the database may be written back
    dcReverseLookup, // ReverseLookup can find the database item of a file
};
using TDatabaseCapabilities = EnumSet<TDatabaseCapability>;

class IDatabase : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{66386898-74FF-40C7-AC37-95C3034B9214}");
    // Connects in the caller's thread; raises with the reason when the connection fails.
    virtual void SetActiveSync() = 0;
    virtual std::string GetUniqueID() = 0;
    // A new item for the database's item with that ID; raises when it cannot be made.
    virtual TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) = 0;
    // Inside the database's update bracket: the playlist of the hour that starts at iSlot, for
    // that sub-playlist (0: the master playlist), possibly empty. Raises "Not connected." unless
    // the database is connected, and whatever its backend raises.
    virtual TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) = 0;
    virtual TDatabaseCapabilities GetCapabilities() = 0;
    // The database's item for that absolute audio file name, or none.
    virtual TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) = 0;
};

// Options of one music-database connection.
enum TDBOption : uint8_t {
    dboManagementLogin,
    dboDatabaseButtonInPlayoutWindow,
    dboUseExternalIDs, // item references in imported playlists are external IDs
    dboImportVoiceTracks,
    dboImportVoiceTracksPlayout,
};
using TDBOptions = EnumSet<TDBOption>;

// A connection to the program's own music database: as far as the playlist importers use it.
class IDBConnection : public virtual IDatabase {
public:
    KESTROVA_INTERFACE("{2F5F4478-F760-4F14-BA8F-B7820D588A8F}");
    virtual TDBOptions GetOptions() = 0;
    // As CreatePlaylistItem; with iExternal the item is looked up by its external ID.
    virtual TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) = 0;
};

// The factory category of the music database's export filters (their interface IDBExporter,
// which only the database library knows).
inline constexpr TGUID kDBExporterCategory =
    TGUID::Parse("{C961AA37-0D69-4FE4-813F-C9265FDE6AED}");

class IDatabaseList : public virtual IConfigObjectList {
public:
    KESTROVA_INTERFACE("{3CB43F40-31DC-4DE8-8FD3-150C428AD0E0}");
    virtual TRef<IDatabase> GetItem(int32_t iIndex) = 0;
    // Connects every enabled database in order and waits; a database that fails is logged and
    // left to connect in the background.
    virtual void ConnectAllSync() = 0;
    // The first database whose unique ID equals iUniqueID (case-sensitive), or none.
    virtual TRef<IDatabase> FindByUniqueID(const std::string& iUniqueID) = 0;
};

} // namespace kestrova
