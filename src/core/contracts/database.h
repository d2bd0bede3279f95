#pragma once
// IDatabase and IDatabaseList: the configured databases of the instance; IDBConnection: the
// program's own music database, with the request interface its backends answer.

#include "core/contracts/config_object_list.h"
#include "core/contracts/playlist.h"
#include "core/contracts/persistent_storage.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/stream.h"
#include "core/contracts/strings.h"
#include "core/enum_set.h"
#include "core/guid.h"

#include <string>

namespace kestrova {

enum TDatabaseCapability : uint8_t {
    dcUpdateItem,    // items taken from the database may be written back
    dcReverseLookup, // ReverseLookup can find the database item of a file
};
using TDatabaseCapabilities = EnumSet<TDatabaseCapability>;

enum TDatabaseState : uint8_t {
    dsDisconnected,
    dsConnecting,
    dsConnected,
};

// Change flags of databases: the state, connection settings (which restart the connection),
// other settings.
inline constexpr TChangeFlags cdDBState = 0x20000;
inline constexpr TChangeFlags cdDBConnectionDetails = 0x10004;
inline constexpr TChangeFlags cdDBOther = 0x40000;

// Node kinds of the database browser's tree; the node of a database itself is ntRoot.
using TDatabaseTreeNodeType = uint8_t;
inline constexpr TDatabaseTreeNodeType ntRoot = 0;
inline constexpr TDatabaseTreeNodeType ntItem = 1;
inline constexpr TDatabaseTreeNodeType ntPlaylistRoot = 2;
inline constexpr TDatabaseTreeNodeType ntPlaylist = 3;
inline constexpr TDatabaseTreeNodeType ntText = 4;
inline constexpr TDatabaseTreeNodeType ntFolderRoot = 5;
inline constexpr TDatabaseTreeNodeType ntArtistRoot = 6;
inline constexpr TDatabaseTreeNodeType ntFolder = 7;
inline constexpr TDatabaseTreeNodeType ntAttributeRoot = 8;
inline constexpr TDatabaseTreeNodeType ntAttribute = 9;
inline constexpr TDatabaseTreeNodeType ntAttributeValue = 10;
inline constexpr TDatabaseTreeNodeType ntTypeRoot = 11;
inline constexpr TDatabaseTreeNodeType ntType = 12;
inline constexpr TDatabaseTreeNodeType ntArtist = 13;
inline constexpr TDatabaseTreeNodeType ntCustom = 128;

class IDatabase;
class IDBTemplate;
class IFilePlaylistItem;
class IProgressIndicator;

struct TDatabaseNodeData {
    TRef<IDatabase> Database;
    TDatabaseTreeNodeType NodeType = ntRoot;
    std::string Caption;
    TTimeValue Duration = 0;
    bool ExpectChildren = false;
    std::string Data;
};

// The browser tree as a database fills it, level by level.
class IDatabaseTree : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E4D94B7B-283D-41A8-95B9-3BB4F0C35A00}");
    // A child node under iParent with that record; answers the new node.
    virtual uint32_t AddNode(uint32_t iParent, const TRef<IDatabase>& iDatabase,
                             TDatabaseTreeNodeType iNodeType, const std::string& iCaption,
                             bool iExpectChildren, TTimeValue iDuration,
                             const std::string& iData) = 0;
    virtual TDatabaseNodeData GetDataOfNode(uint32_t iNode) = 0;
};

// A running search: it adds its results to the playlist it was given while IsActive.
class IDatabaseSearchHandler : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{93AD1E85-B42F-45A4-A1E4-BCE1F2AB4203}");
    virtual bool IsActive() = 0;
};

// Every operation whose text says "connected" raises "Not connected." unless the state is
// dsConnected, and holds the database's lock for the whole call.
class IDatabase : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{66386898-74FF-40C7-AC37-95C3034B9214}");
    // Connects in the caller's thread; raises with the reason when the connection fails.
    virtual void SetActiveSync() = 0;
    virtual TDatabaseState GetState() = 0;
    // The reason of the last failed connect in the caller's thread; a later success keeps it.
    virtual std::string GetErrorMessage() = 0;
    // The kind's class ID.
    virtual std::string GetID() = 0;
    virtual std::string GetUniqueID() = 0;
    // (GetCaption is IConfigObject's: the custom caption, else the kind's.)
    // Connected: starts a search whose results go into iResultPlaylist.
    virtual TRef<IDatabaseSearchHandler> SearchItems(const std::string& iSearchString,
                                                     const TRef<IPlaylist>& iResultPlaylist) = 0;
    // Connected: a new item for the database's item with that ID; raises when it cannot be made.
    virtual TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) = 0;
    // Connected: writes an item taken from the database back.
    virtual void SavePlaylistItem(const TRef<IPlaylistItem>& iItem) = 0;
    // Connected: the playlist of the hour that starts at iSlot, for that sub-playlist (0: the
    // master playlist), possibly empty; and whatever the database's backend raises.
    virtual TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) = 0;
    // GetPlaylist of now and of now plus one hour, by the computer's clock.
    virtual TRef<IPlaylist> GetCurrentPlaylist(int32_t iSubPlaylist) = 0;
    virtual TRef<IPlaylist> GetNextPlaylist(int32_t iSubPlaylist) = 0;
    // Connected.
    virtual TRef<IPlaylist> GetPlaylistByID(const std::string& iID) = 0;
    // Connected.
    virtual void ExecuteSQL(const std::string& iSQL) = 0;
    virtual TDatabaseCapabilities GetCapabilities() = 0;
    // Connected: adds the children of the node iParent to the tree.
    virtual void FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                  const TDatabaseNodeData& iParentData) = 0;
    virtual std::string GetCustomCaption() = 0;
    // The database's item for that absolute audio file name, or none; none also while not
    // connected and when the look-up fails.
    virtual TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) = 0;
    // Index = sub-playlist number (0: the master playlist), text = caption, object value =
    // target duration in seconds.
    virtual TRef<IStrings> GetSubPlaylists() = 0;
    virtual void SetCustomCaption(const std::string& iValue) = 0;
    virtual TRef<IStream> CreateFileStream(const std::string& iDBUrl) = 0;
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

// The rights of the logged-in user; a higher level includes every lower one.
enum TDBUserLevel : uint8_t {
    ulReadOnly,
    ulStudio,
    ulDJ,
    ulFolderManager,
    ulManager,
    ulAdmin,
};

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

// Change flag of the connection's station.
inline constexpr TChangeFlags cdDBStation = 1;

class IDBPermissions : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{9010CE8F-2313-48B0-B9EF-3EBE8B5BD97A}");
    // Raises when the caller's level is below iLevel.
    virtual void RequireUserLevel(TDBUserLevel iLevel) = 0;
};

class IDBBackend : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{53814BCB-288A-4794-8AAD-B3CD9258FA52}");
    virtual TDBUserLevel GetUserLevel() = 0;
    // Answers one request. Missing permissions accept everything; missing parameters read as an
    // empty list. The answer is a null node unless the route answers something else.
    virtual TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod,
                                                    const std::string& iURL,
                                                    const std::string& iStation,
                                                    const TRef<IDBPermissions>& iPermissions,
                                                    const TRef<IPersistentStorage>& iUploadDocument,
                                                    const TRef<IStrings>& iParameters) = 0;
    virtual bool IsConnectionAlive() = 0;
};

// A connection to the program's own music database. Every operation that talks to the database
// is a request of the music database's request interface, carrying the configured station.
class IDBConnection : public virtual IDatabase {
public:
    KESTROVA_INTERFACE("{2F5F4478-F760-4F14-BA8F-B7820D588A8F}");
    virtual TDBCapabilities GetDBCapabilities() = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(const std::string& iValue) = 0;
    virtual std::string GetStation() = 0;
    virtual void SetStation(const std::string& iValue) = 0;
    virtual TDBOptions GetOptions() = 0;
    virtual void SetOptions(TDBOptions iValue) = 0;
    virtual int32_t GetPlaylistCacheHours() = 0;
    virtual void SetPlaylistCacheHours(int32_t iValue) = 0;
    virtual int32_t GetPlaylistCacheInterval() = 0;
    virtual void SetPlaylistCacheInterval(int32_t iValue) = 0;
    virtual TDBUserLevel GetUserLevel() = 0;
    // A backend opened with that login, apart from the connection's own.
    virtual TRef<IDBBackend> CreateBackend(const std::string& iUser,
                                           const std::string& iPassword) = 0;
    // Copies: name = ID, value = name.
    virtual TRef<IStrings> GetStations() = 0;
    virtual TRef<IStrings> GetStorages() = 0;
    // The folder of a storage, with a trailing "/"; raises "Invalid storage" for one without.
    virtual std::string GetStorageLocation(const std::string& iStorage) = 0;
    // The folder tree, parents before their children: "<id>=<name>" with the depth (0 at the top)
    // as object; with iIncludeUnsorted "unsorted=Unsorted" at depth 0 ends it.
    virtual TRef<IStrings> GetFolders(bool iIncludeUnsorted) = 0;
    virtual TRef<IStrings> GetOverrideLocations() = 0;
    // Only for a kind with dbcStorageRedirection; takes effect at the next connect.
    virtual void SetOverrideLocations(const TRef<IStrings>& iValue) = 0;
    // Connects with this login, which the connection keeps for its reconnects until it is
    // deactivated; the configured login stays as it is.
    virtual void ConnectWithLogin(const std::string& iUser, const std::string& iPassword) = 0;
    // As CreatePlaylistItem; with iExternal the item is looked up by its external ID.
    virtual TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) = 0;
    // Writes a copy of iItem (iItem itself stays as it is) and answers the copy as saved, with
    // local paths. An item of this database is updated; any other only with soAddItem, which adds
    // it (into iDefaultFolder unless that is empty or "unsorted") and links the copy to it.
    virtual TRef<IPlaylistItem> SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem,
                                                   TDBSaveOptions iOptions,
                                                   const std::string& iDefaultFolder) = 0;
    // Raises "DeleteItem: Invalid database" for an item of another database.
    virtual void DeleteItem(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void DeleteItemByID(const std::string& iID) = 0;
    // oFilenames: the local paths of the deleted items' files, which the caller may delete.
    virtual void DeleteItemsByID(const TRef<IStrings>& iIDs, TRef<IStrings>& oFilenames) = 0;
    // The playlist of the hour that starts at iSlot for that sub-playlist (0: the master
    // playlist), with this database's links and local paths; the master playlist's base time is
    // the full hour of iSlot. iStation is the connection's own station.
    virtual TRef<IPlaylist> GetPlaylistEx(TDateTime iSlot, const std::string& iStation,
                                          int32_t iSubPlaylist) = 0;
    // Stores a copy of iPlaylist as the hour's playlist: items of other databases without their
    // links, files inside a storage in the storage's form. iPlaylist stays as it is.
    virtual void SavePlaylist(TDateTime iSlot, int32_t iSubPlaylist,
                              const TRef<IPlaylist>& iPlaylist) = 0;
    // The hour template with that ID; the request's failure when there is none.
    virtual TRef<IDBTemplate> LoadTemplate(const std::string& iID) = 0;
    // Connected: one hour made from the template, without its warnings.
    virtual TRef<IPlaylist> GeneratePlaylist(const std::string& iTemplateID,
                                             TTimeValue iTargetDuration) = 0;
    // The database's configuration value; iDefault only when the answer is no text.
    virtual std::string GetConfigValue(const std::string& iName, const std::string& iDefault) = 0;
    virtual void SetConfigValue(const std::string& iName, const std::string& iValue) = 0;
    // Connected: one request of the request interface, with the configured station and the
    // connection's permission checker.
    virtual TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod,
                                                    const std::string& iURL,
                                                    const TRef<IPersistentStorage>& iUploadDocument,
                                                    const TRef<IStrings>& iParameters) = 0;
    // Connected: copies the audio file of iItem into the storage (below the folder its
    // "ImportFolder" pattern names) and adds it as a new item; answers that item with the copy's
    // local path. The source file stays. iProgressIndicator may be none.
    virtual TRef<IFilePlaylistItem> UploadFile(const TRef<IFilePlaylistItem>& iItem,
                                               const std::string& iStorage,
                                               const std::string& iDefaultFolder,
                                               const TRef<IProgressIndicator>& iProgressIndicator) = 0;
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
